// The few socket calls where POSIX and Windows differ, for the platform's own network code
// (udp_exchange.cpp, tcp_conversation.cpp). Sockets here never block: every wait is a poll
// with a deadline.
#pragma once

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#endif

#include <chrono>

namespace platform::sockets {

#ifdef _WIN32
using NativeSocket = SOCKET;
inline constexpr NativeSocket kNoSocket = INVALID_SOCKET;
using PollEntry = WSAPOLLFD;
inline void close_socket(NativeSocket s) { ::closesocket(s); }
inline int poll_sockets(PollEntry* fds, unsigned n, int ms) { return ::WSAPoll(fds, n, ms); }
inline int last_socket_error() { return ::WSAGetLastError(); }
inline bool would_block(int err) { return err == WSAEWOULDBLOCK; }
inline bool connect_under_way(int err) { return err == WSAEWOULDBLOCK || err == WSAEINPROGRESS; }
inline bool make_nonblocking(NativeSocket s) {
  u_long on = 1;
  return ::ioctlsocket(s, FIONBIO, &on) == 0;
}
inline constexpr int kSendFlags = 0;
#else
using NativeSocket = int;
inline constexpr NativeSocket kNoSocket = -1;
using PollEntry = pollfd;
inline void close_socket(NativeSocket s) { ::close(s); }
inline int poll_sockets(PollEntry* fds, unsigned n, int ms) { return ::poll(fds, n, ms); }
inline int last_socket_error() { return errno; }
inline bool would_block(int err) { return err == EAGAIN || err == EWOULDBLOCK || err == EINTR; }
inline bool connect_under_way(int err) { return err == EINPROGRESS || err == EINTR; }
inline bool make_nonblocking(NativeSocket s) {
  const int flags = ::fcntl(s, F_GETFL);
  return flags >= 0 && ::fcntl(s, F_SETFL, flags | O_NONBLOCK) == 0;
}
// A peer that has gone must not end the process with SIGPIPE.
inline constexpr int kSendFlags = MSG_NOSIGNAL;
#endif

// Waits until `s` is ready for `events` (POLLIN, POLLOUT) or `deadline` passes; false then.
inline bool wait_for(NativeSocket s, short events, std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    PollEntry e{};
    e.fd = s;
    e.events = events;
    const int n = poll_sockets(&e, 1, static_cast<int>(left.count()));
    if (n > 0) return true;
    if (n < 0 && !would_block(last_socket_error())) return false;
  }
}

}  // namespace platform::sockets
