// One client connection from PRELOGIN to its end. Runs on the connection's own thread.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "tds/login.h"
#include "tds/packet_stream.h"
#include "tds/request_responder.h"
#include "tds/server.h"
#include "tds/tokens.h"

namespace erpsim::tds {

class Connection {
 public:
  Connection(ServerContext& context, Socket& socket, int id);
  // Serves the connection until the client leaves, a login fails, a fault switch drops it
  // or the socket is shut down. Never throws; trouble goes to standard error.
  void run();

 private:
  bool login();
  // PRELOGIN (answered), the TLS handshake and LOGIN7; nothing when the client cannot be
  // served.
  std::optional<Login7> read_login();
  // TLS before the first packet (TDS 8); false when erpsim offers no encryption.
  bool start_tls_first();
  // Answers PRELOGIN and makes the TLS it agrees on; false when the client is refused.
  bool negotiate_encryption(const Prelogin& prelogin);
  // The session for a login whose credentials and database are good, and that database's
  // name as it was created; nothing when the client was refused.
  std::optional<std::string> open_session(const Login7& login);
  // The answer to a login accepted: the database, the language and the packet size.
  void acknowledge_login(const std::string& database, std::size_t packet_size);
  void refuse_login(const std::string& user, bool unknown_database, const std::string& database);
  // Requests until the client leaves; false ends the connection.
  void serve_requests();
  bool serve_batch(const Message& msg);
  bool serve_rpc(const Message& msg);
  bool serve_transaction_request(const Message& msg);
  // Answers one request: the reset the client asked for, then `run`. False when the client
  // went away meanwhile.
  template <class Run>
  bool respond(const Message& msg, RequestResponder::Kind kind, Run&& run);
  void answer_done(std::uint16_t status);
  void answer_error(const std::string& text);

  ServerContext& context_;
  int id_;
  ByteStream stream_;
  PacketReader in_;
  PacketWriter out_;
  TokenWriter tokens_;
  std::uint32_t version_ = kTds74;
  std::string application_;
  std::unique_ptr<Session> session_;
  int batches_ = 0;
};

}  // namespace erpsim::tds
