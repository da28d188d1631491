#include "platform/udp_exchange.h"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <optional>

#include "platform/native_socket.h"
#include "platform/platform_error.h"

namespace platform {
namespace {

using namespace sockets;

// Owns one datagram socket connected to one address, so that a refusal (ICMP port
// unreachable) comes back as an error of that socket instead of a silent loss. The socket
// never blocks: a poll that reports it readable may be followed by nothing to read (Wine
// reports a socket whose refusal it has already taken), and a blocking read would then wait
// for ever.
class UdpSocket {
 public:
  explicit UdpSocket(const SocketAddress& address) : s_(::socket(address.family, SOCK_DGRAM, IPPROTO_UDP)) {
    if (s_ == kNoSocket || !make_nonblocking(s_)) {
      const int err = last_socket_error();
      if (s_ != kNoSocket) close_socket(s_);
      throw std::runtime_error("cannot create a UDP socket: " + system_error_text(err));
    }
    const auto* native = reinterpret_cast<const sockaddr*>(address.bytes.data());
    if (::connect(s_, native, static_cast<int>(address.bytes.size())) != 0) refused_ = true;
  }
  ~UdpSocket() { close_socket(s_); }
  UdpSocket(const UdpSocket&) = delete;
  UdpSocket& operator=(const UdpSocket&) = delete;

  NativeSocket get() const { return s_; }
  bool refused() const { return refused_; }
  void send(std::string_view bytes) {
    if (refused_) return;
    if (::send(s_, bytes.data(), static_cast<int>(bytes.size()), 0) < 0 && !would_block(last_socket_error()))
      refused_ = true;
  }
  // The datagram waiting on the socket; nothing when none is there or the peer refused.
  std::optional<std::string> receive() {
    char buf[4096];
    const auto n = ::recv(s_, buf, sizeof buf, 0);
    if (n >= 0) return std::string(buf, static_cast<std::size_t>(n));
    if (!would_block(last_socket_error())) refused_ = true;
    return std::nullopt;
  }

 private:
  NativeSocket s_;
  bool refused_ = false;
};

}  // namespace

UdpExchangeEnd ask_over_udp(const std::string& host, int port, const std::vector<std::string>& requests,
                            std::chrono::steady_clock::time_point deadline, std::chrono::milliseconds resend,
                            const std::function<bool(std::string_view)>& take) {
  std::vector<std::unique_ptr<UdpSocket>> sockets;
  for (const SocketAddress& address : look_up_host(host, port, deadline))
    sockets.push_back(std::make_unique<UdpSocket>(address));

  using Clock = std::chrono::steady_clock;
  auto next_send = Clock::now();
  for (;;) {
    const auto now = Clock::now();
    if (now >= next_send) {
      for (auto& s : sockets)
        for (const std::string& request : requests) s->send(request);
      next_send = now + resend;
    }
    std::vector<PollEntry> entries;
    std::vector<UdpSocket*> polled;
    for (auto& s : sockets) {
      if (s->refused()) continue;
      PollEntry e{};
      e.fd = s->get();
      e.events = POLLIN;
      entries.push_back(e);
      polled.push_back(s.get());
    }
    if (entries.empty()) return UdpExchangeEnd::Refused;
    if (now >= deadline) return UdpExchangeEnd::NoAnswer;
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(std::min(deadline, next_send) - now).count();
    if (poll_sockets(entries.data(), static_cast<unsigned>(entries.size()), static_cast<int>(ms)) <= 0) continue;
    for (std::size_t i = 0; i < entries.size(); ++i) {
      if (entries[i].revents == 0) continue;
      // Everything waiting on the socket: one poll may stand for several datagrams.
      while (auto answer = polled[i]->receive())
        if (take(*answer)) return UdpExchangeEnd::Answered;
    }
  }
}

}  // namespace platform
