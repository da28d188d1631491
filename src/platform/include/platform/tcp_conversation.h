// A short TCP exchange with a deadline: connect, send, read what comes back. For a look at a
// server beside the ODBC driver's own connection (what it offers before any login).
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

class TcpConversation {
 public:
  using Deadline = std::chrono::steady_clock::time_point;
  // Connects to the first address of `host` that takes the connection by `deadline`, which
  // also bounds every send and read after. Throws what look_up_host throws
  // (name_lookup.h), and std::runtime_error when no address takes the connection in time.
  TcpConversation(const std::string& host, int port, Deadline deadline);
  ~TcpConversation();
  TcpConversation(const TcpConversation&) = delete;
  TcpConversation& operator=(const TcpConversation&) = delete;

  // Sends all of `bytes`; false when the connection broke or the deadline passed.
  bool send(std::string_view bytes);
  // The next bytes that arrive; "" when the peer closed the connection (or it broke);
  // nothing when the deadline passed first.
  std::optional<std::string> receive();

  struct Socket;  // owns the native socket, whose type differs by platform (tcp_conversation.cpp)

 private:
  std::unique_ptr<Socket> socket_;
  Deadline deadline_;
};

}  // namespace platform
