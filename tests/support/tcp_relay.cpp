#include "support/tcp_relay.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>

namespace testsupport {

namespace {

// A socket or pipe end, closed with its owner.
class Descriptor {
 public:
  Descriptor() = default;
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Descriptor& operator=(Descriptor&& other) noexcept {
    if (this != &other) {
      close();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  ~Descriptor() { close(); }

  int fd() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  void close() noexcept {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  // Closes a socket with a reset (RST) instead of the orderly end.
  void reset() noexcept {
    if (fd_ < 0) return;
    const linger abort{1, 0};
    setsockopt(fd_, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    close();
  }

 private:
  int fd_ = -1;
};

sockaddr_in loopback(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

bool send_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

struct TcpRelay::State {
  int server_port = 0;
  std::optional<Cut> cut;
  Descriptor listener;
  int port = 0;
  // Written once by the destructor: every thread returns.
  Descriptor stop_read, stop_write;

  mutable std::mutex mutex;  // guards the fields below
  bool cut_made = false;
  int connections = 0;
  std::vector<Exchange> first;

  std::thread acceptor;
  std::vector<std::thread> forwarders;  // started and joined by the acceptor

  void accept_connections();
  void forward(Descriptor client, bool first_connection);
  void record(Direction direction, const char* bytes, std::size_t size);
  // Polls `fds` and the stop pipe; false once the relay is stopping.
  bool wait(std::vector<pollfd>& fds);
};

bool TcpRelay::State::wait(std::vector<pollfd>& fds) {
  fds.push_back({stop_read.fd(), POLLIN, 0});
  while (::poll(fds.data(), fds.size(), -1) < 0) {
    if (errno != EINTR) return false;
  }
  const bool stopping = fds.back().revents != 0;
  fds.pop_back();
  return !stopping;
}

void TcpRelay::State::accept_connections() {
  for (;;) {
    std::vector<pollfd> fds{{listener.fd(), POLLIN, 0}};
    if (!wait(fds)) break;
    Descriptor client(::accept4(listener.fd(), nullptr, nullptr, SOCK_CLOEXEC));
    if (!client) continue;
    bool first_connection = false;
    bool refuse = false;
    {
      std::lock_guard lock(mutex);
      first_connection = connections++ == 0;
      refuse = cut_made && cut->refuse_later;
    }
    if (refuse) {
      client.reset();
      continue;
    }
    forwarders.emplace_back(&State::forward, this, std::move(client), first_connection);
  }
  for (std::thread& t : forwarders) t.join();
}

void TcpRelay::State::record(Direction direction, const char* bytes, std::size_t size) {
  std::lock_guard lock(mutex);
  if (first.empty() || first.back().direction != direction) first.push_back({direction, {}});
  first.back().bytes.append(bytes, size);
}

void TcpRelay::State::forward(Descriptor client, bool first_connection) {
  Descriptor server(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  const sockaddr_in address = loopback(server_port);
  if (!server || ::connect(server.fd(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    client.reset();
    return;
  }
  // A plain copy and a flag rather than an optional: GCC's Release build warned that the
  // optional's members might be read uninitialised.
  const bool cutting = first_connection && cut.has_value();
  const Cut my_cut = cutting ? *cut : Cut{};
  std::array<Descriptor*, 2> from{&client, &server};  // by Direction
  std::array<Descriptor*, 2> to{&server, &client};
  std::array<bool, 2> reading{true, true};
  std::array<std::size_t, 2> passed{0, 0};
  bool discarding = false;  // after an orderly cut: nothing more is forwarded

  auto make_cut = [&] {
    {
      std::lock_guard lock(mutex);
      cut_made = true;
    }
    switch (my_cut.kind) {
      case CutKind::Reset:
        client.reset();
        server.reset();
        reading = {false, false};
        break;
      case CutKind::Close:
        // FIN to both; whatever they still send is read and dropped, so that closing a
        // socket with unread bytes does not turn the FIN into a reset.
        ::shutdown(client.fd(), SHUT_WR);
        ::shutdown(server.fd(), SHUT_WR);
        discarding = true;
        break;
      case CutKind::Silent: {
        client.reset();
        std::vector<pollfd> none;
        wait(none);  // until the relay stops; then the server's side closes
        reading = {false, false};
        break;
      }
    }
  };
  auto cut_due = [&](std::size_t d) {
    return cutting && !discarding && static_cast<std::size_t>(my_cut.direction) == d && passed[d] >= my_cut.after_bytes;
  };

  if (cutting && my_cut.after_bytes == 0) make_cut();
  std::array<char, 16384> buffer;
  while (reading[0] || reading[1]) {
    std::vector<pollfd> fds;
    for (std::size_t d = 0; d < 2; ++d) fds.push_back({reading[d] ? from[d]->fd() : -1, POLLIN, 0});
    if (!wait(fds)) return;
    for (std::size_t d = 0; d < 2 && (reading[0] || reading[1]); ++d) {
      if (!reading[d] || fds[d].revents == 0) continue;
      std::size_t limit = buffer.size();
      // Bytes past the cut stay unread: they never reach the other side.
      if (cutting && !discarding && static_cast<std::size_t>(my_cut.direction) == d)
        limit = std::min(limit, my_cut.after_bytes - passed[d]);
      const ssize_t n = ::recv(from[d]->fd(), buffer.data(), limit, 0);
      if (n <= 0) {
        reading[d] = false;
        if (!discarding) ::shutdown(to[d]->fd(), SHUT_WR);
        continue;
      }
      if (discarding) continue;
      const std::size_t size = static_cast<std::size_t>(n);
      if (first_connection) record(static_cast<Direction>(d), buffer.data(), size);
      passed[d] += size;
      if (!send_all(to[d]->fd(), buffer.data(), size)) reading[d] = false;
      if (cut_due(d)) make_cut();
    }
  }
}

TcpRelay::TcpRelay(int server_port, std::optional<Cut> cut) : state_(std::make_unique<State>()) {
  state_->server_port = server_port;
  state_->cut = cut;
  int pipe_ends[2];
  if (::pipe2(pipe_ends, O_CLOEXEC) != 0) throw std::runtime_error("relay: pipe failed");
  state_->stop_read = Descriptor(pipe_ends[0]);
  state_->stop_write = Descriptor(pipe_ends[1]);

  state_->listener = Descriptor(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in address = loopback(0);
  socklen_t length = sizeof address;
  if (!state_->listener || ::bind(state_->listener.fd(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(state_->listener.fd(), 16) != 0 ||
      ::getsockname(state_->listener.fd(), reinterpret_cast<sockaddr*>(&address), &length) != 0)
    throw std::runtime_error(std::string("relay: cannot listen: ") + std::strerror(errno));
  state_->port = ntohs(address.sin_port);
  state_->acceptor = std::thread(&State::accept_connections, state_.get());
}

TcpRelay::~TcpRelay() {
  const char stop = 0;
  while (::write(state_->stop_write.fd(), &stop, 1) < 0 && errno == EINTR) {
  }
  state_->acceptor.join();
}

int TcpRelay::port() const { return state_->port; }

std::string TcpRelay::server_value() const { return "127.0.0.1," + std::to_string(state_->port); }

bool TcpRelay::cut_made() const {
  std::lock_guard lock(state_->mutex);
  return state_->cut_made;
}

int TcpRelay::connections() const {
  std::lock_guard lock(state_->mutex);
  return state_->connections;
}

std::vector<Exchange> TcpRelay::first_connection() const {
  std::lock_guard lock(state_->mutex);
  return state_->first;
}

}  // namespace testsupport
