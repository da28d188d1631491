// libFuzzer harness of erpsim's protocol reader: the input is everything a client sends on one
// connection (PRELOGIN, LOGIN7, SQL batches, RPC and Transaction Manager requests, ATTENTION,
// RESETCONNECTION ...), served by a real Connection over a socket pair. The engine behind it
// echoes each batch's text as a row and a message, and each RPC parameter as it was read as an
// OUTPUT value, so that the decoding of text and parameters and the token writers run too.
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <thread>

#include "tds/connection.h"
#include "tds/server.h"

namespace {

using namespace erpsim;

class EchoSession : public Session {
 public:
  bool execute_batch(const std::string& sql, ResultSink& sink) override {
    sink.begin_rows({ColumnInfo{"text", SqlType::NVarChar, 0, true}});
    const ValueView row[] = {std::string_view(sql)};
    sink.row(row);
    sink.statement_done(1, false, erpsim::StatementKind::Select);
    sink.message(ServerMessage{50000, 1, 16, sql, "", 1});
    return false;
  }
  bool execute_rpc(const RpcCall& call, ResultSink& sink) override {
    for (std::size_t i = 0; i < call.parameters.size(); ++i) {
      const RpcParameter& p = call.parameters[i];
      sink.return_value(ReturnValue{static_cast<int>(i), p.name, p.type, p.value});
    }
    sink.procedure_done(0);
    return true;
  }
  bool transaction_request(const TransactionRequest& request, ResultSink& sink) override {
    sink.transaction_changed(request.kind == TransactionRequest::Kind::Begin ? TransactionEvent::Began
                                                                              : TransactionEvent::Committed,
                             1);
    return true;
  }
};

class EchoStore : public Store {
 public:
  std::unique_ptr<Session> open_session(const LoginInfo&) override { return std::make_unique<EchoSession>(); }
  std::string database_name() const override { return "ERP"; }
};

void write_all(int fd, const std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n <= 0) return;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 64 * 1024) return -1;  // all of it must fit the socket pair's buffer
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) return 0;
  const int buffer = 256 * 1024;
  ::setsockopt(fds[1], SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
  tds::Socket server(fds[0]), client(fds[1]);
  write_all(client.fd(), data, size);
  ::shutdown(client.fd(), SHUT_WR);  // the server reads the input, then the end of the stream

  // The client reads and drops the answers, so that the server never blocks on a full socket.
  std::thread drain([fd = client.fd()] {
    char sink[16 * 1024];
    while (::read(fd, sink, sizeof sink) > 0) {
    }
  });
  EchoStore store;
  tds::ServerContext context{store, {}, nullptr, false, nullptr};
  tds::Connection(context, server, 1).run();
  server.shutdown();
  drain.join();
  return 0;
}
