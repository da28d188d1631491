// A TCP relay between a client and a server on loopback: it forwards every connection it
// accepts to the server's port, and can cut the first one after a given number of bytes in
// either direction, so that a test sees what the client does when its connection dies at any
// byte of an exchange. It can also delay every byte by a fixed time each way, as a slower
// network would (the kernel's netem needs privileges). POSIX; test and benchmark
// infrastructure only (no test framework in it).
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

enum class Direction { ClientToServer, ServerToClient };

enum class CutKind {
  Reset,  // both sides get a reset (RST)
  Close,  // both sides are closed in order (FIN)
  // The client gets a reset; the server's side stays open and unanswered until the relay
  // ends, as when the server has not yet noticed that the client is gone.
  Silent,
  // Nothing more passes either way, and both sides stay open until the relay ends: a network
  // gone silent while the connection is up (TCP keep-alive never tells it).
  Stall,
};

struct Cut {
  Direction direction = Direction::ClientToServer;
  // The first connection is cut once this many bytes have gone that way (0: as soon as it
  // is accepted); bytes beyond them never arrive.
  std::size_t after_bytes = 0;
  CutKind kind = CutKind::Reset;
  // Connections accepted after the cut are reset at once, as by a server that went away.
  bool refuse_later = false;
  // Only the first connection accepted after the cut is reset: a moment's failure.
  bool refuse_once = false;
};

// What passed over the first connection: runs of bytes in one direction, in order (bytes
// that arrive in one direction without any in the other between them make one run).
struct Exchange {
  Direction direction;
  std::string bytes;
};

class TcpRelay {
 public:
  // Listens on 127.0.0.1 on a free port and forwards to 127.0.0.1:`server_port`, every
  // byte `delay` after it arrived (a reply of many packets is late by one delay, not by one
  // per packet). With `trickle`, the server's bytes reach the client one at a time, that
  // long apart: a server that answers, but never all of it. Throws std::runtime_error when
  // it cannot listen.
  explicit TcpRelay(int server_port, std::optional<Cut> cut = std::nullopt,
                    std::chrono::milliseconds delay = std::chrono::milliseconds(0),
                    std::chrono::milliseconds trickle = std::chrono::milliseconds(0));
  // Closes every connection and waits for the relay's threads.
  ~TcpRelay();
  TcpRelay(const TcpRelay&) = delete;
  TcpRelay& operator=(const TcpRelay&) = delete;

  int port() const;
  // The server value as a settings file writes it: "127.0.0.1,PORT".
  std::string server_value() const;
  // Whether the first connection has been cut.
  bool cut_made() const;
  // Connections accepted so far, refused ones included.
  int connections() const;
  std::vector<Exchange> first_connection() const;

  struct State;  // the relay's threads and what they share (tcp_relay.cpp)

 private:
  std::unique_ptr<State> state_;
};

}  // namespace testsupport
