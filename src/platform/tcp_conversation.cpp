#include "platform/tcp_conversation.h"

#include <stdexcept>

#include "platform/name_lookup.h"
#include "platform/native_socket.h"
#include "platform/platform_error.h"

namespace platform {

using namespace sockets;

struct TcpConversation::Socket {
  explicit Socket(NativeSocket s) : s(s) {}
  ~Socket() { close_socket(s); }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  NativeSocket s;
};

namespace {

// A connected socket to `address`; nothing when it does not take the connection by `deadline`.
std::unique_ptr<TcpConversation::Socket> connect_to(const SocketAddress& address, TcpConversation::Deadline deadline,
                                                     std::string& why);

}  // namespace

TcpConversation::TcpConversation(const std::string& host, int port, Deadline deadline) : deadline_(deadline) {
  start_sockets();
  std::string why = "no address";
  for (const SocketAddress& address : look_up_host(host, port, deadline)) {
    socket_ = connect_to(address, deadline, why);
    if (socket_) return;
  }
  throw std::runtime_error("cannot connect to " + host + ":" + std::to_string(port) + ": " + why);
}

TcpConversation::~TcpConversation() = default;

bool TcpConversation::send(std::string_view bytes) {
  while (!bytes.empty()) {
    if (!wait_for(socket_->s, POLLOUT, deadline_)) return false;
    const auto n = ::send(socket_->s, bytes.data(), static_cast<int>(bytes.size()), kSendFlags);
    if (n < 0) {
      if (would_block(last_socket_error())) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

std::optional<std::string> TcpConversation::receive() {
  for (;;) {
    if (!wait_for(socket_->s, POLLIN, deadline_)) return std::nullopt;
    char buf[16 * 1024];
    const auto n = ::recv(socket_->s, buf, sizeof buf, 0);
    if (n > 0) return std::string(buf, static_cast<std::size_t>(n));
    if (n < 0 && would_block(last_socket_error())) continue;
    return std::string();
  }
}

namespace {

std::unique_ptr<TcpConversation::Socket> connect_to(const SocketAddress& address, TcpConversation::Deadline deadline,
                                                     std::string& why) {
  const NativeSocket s = ::socket(address.family, SOCK_STREAM, IPPROTO_TCP);
  if (s == kNoSocket) {
    why = system_error_text(last_socket_error());
    return nullptr;
  }
  auto socket = std::make_unique<TcpConversation::Socket>(s);
  if (!make_nonblocking(s)) {
    why = system_error_text(last_socket_error());
    return nullptr;
  }
  const auto* native = reinterpret_cast<const sockaddr*>(address.bytes.data());
  if (::connect(s, native, static_cast<int>(address.bytes.size())) != 0) {
    if (!connect_under_way(last_socket_error())) {
      why = system_error_text(last_socket_error());
      return nullptr;
    }
    if (!wait_for(s, POLLOUT, deadline)) {
      why = "no answer in time";
      return nullptr;
    }
    int err = 0;
    socklen_t length = sizeof err;
    ::getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&err), &length);
    if (err != 0) {
      why = system_error_text(err);
      return nullptr;
    }
  }
  return socket;
}

}  // namespace

}  // namespace platform
