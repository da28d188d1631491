#include "support/tcp_relay.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <deque>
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
  std::chrono::milliseconds delay{0};
  std::chrono::milliseconds trickle{0};
  Descriptor listener;
  int port = 0;
  // Written once by the destructor: every thread returns.
  Descriptor stop_read, stop_write;

  mutable std::mutex mutex;  // guards the fields below
  bool cut_made = false;
  int connections = 0;
  int refused = 0;
  std::vector<Exchange> first;

  std::thread acceptor;
  std::vector<std::thread> forwarders;  // started and joined by the acceptor

  void accept_connections();
  void forward(Descriptor client, bool first_connection);
  void record(Direction direction, const char* bytes, std::size_t size);
  // Polls `fds` and the stop pipe, `timeout_ms` at most (-1: no limit); false once the relay
  // is stopping.
  bool wait(std::vector<pollfd>& fds, int timeout_ms = -1);
};

namespace {

using Clock = std::chrono::steady_clock;

// One relayed connection: the bytes of each way passed on after the relay's delay, and the
// relay's cut made on the first connection.
class Link {
 public:
  Link(TcpRelay::State& relay, Descriptor client, Descriptor server, bool first_connection)
      : relay_(relay), client_(std::move(client)), server_(std::move(server)), first_(first_connection),
        cutting_(first_connection && relay.cut.has_value()), cut_(cutting_ ? *relay.cut : Cut{}) {
    ways_[0].from = ways_[1].to = &client_;
    ways_[0].to = ways_[1].from = &server_;
  }

  // Until both ways have ended and what they hold is passed on, or the relay stops.
  void run() {
    if (cutting_ && cut_.after_bytes == 0) make_cut();
    while (active()) {
      std::vector<pollfd> fds;
      for (const Way& w : ways_) fds.push_back({w.reading ? w.from->fd() : -1, POLLIN, 0});
      if (!relay_.wait(fds, wait_ms())) return;
      for (std::size_t d = 0; d < 2; ++d) {
        if (ways_[d].reading && fds[d].revents != 0) receive(d);
      }
      for (std::size_t d = 0; d < 2; ++d) pass_due(d);
    }
  }

 private:
  // Bytes received at one moment, passed on at `due`.
  struct Chunk {
    Clock::time_point due;
    std::string bytes;
  };
  struct Way {
    Descriptor* from = nullptr;
    Descriptor* to = nullptr;
    bool reading = true;
    bool ended = false;  // the sender closed its side: the receiver's closes once the queue is out
    std::size_t received = 0, passed = 0;
    // A timed queue, not a sleep per chunk: a reply of many chunks is late by one delay.
    std::deque<Chunk> queue;
  };

  bool active() const {
    return std::any_of(ways_.begin(), ways_.end(), [](const Way& w) { return w.reading || !w.queue.empty(); });
  }

  // Until the first chunk in a queue is due.
  int wait_ms() const {
    std::optional<Clock::time_point> next;
    for (const Way& w : ways_)
      if (!w.queue.empty() && (!next || w.queue.front().due < *next)) next = w.queue.front().due;
    if (!next) return -1;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(*next - Clock::now()).count();
    return static_cast<int>(std::max<long long>(0, left));
  }

  bool cuts(std::size_t d) const {
    return cutting_ && !discarding_ && static_cast<std::size_t>(cut_.direction) == d;
  }

  void receive(std::size_t d) {
    Way& w = ways_[d];
    std::array<char, 16384> buffer;
    std::size_t limit = buffer.size();
    // Bytes past the cut stay unread: they never reach the other side.
    if (cuts(d)) limit = std::min(limit, cut_.after_bytes - w.received);
    const ssize_t n = ::recv(w.from->fd(), buffer.data(), limit, 0);
    if (n <= 0) {
      w.reading = false;
      w.ended = true;
      return;
    }
    if (discarding_) return;
    w.received += static_cast<std::size_t>(n);
    const auto due = Clock::now() + relay_.delay;
    if (relay_.trickle.count() == 0 || d != static_cast<std::size_t>(Direction::ServerToClient)) {
      w.queue.push_back({due, std::string(buffer.data(), static_cast<std::size_t>(n))});
      return;
    }
    for (ssize_t i = 0; i < n; ++i) {
      const auto after = w.queue.empty() ? due : std::max(due, w.queue.back().due + relay_.trickle);
      w.queue.push_back({after, std::string(1, buffer[static_cast<std::size_t>(i)])});
    }
  }

  void pass_due(std::size_t d) {
    Way& w = ways_[d];
    while (!w.queue.empty() && w.queue.front().due <= Clock::now()) {
      const std::string bytes = std::move(w.queue.front().bytes);
      w.queue.pop_front();
      if (discarding_) continue;
      if (first_) relay_.record(static_cast<Direction>(d), bytes.data(), bytes.size());
      w.passed += bytes.size();
      if (!send_all(w.to->fd(), bytes.data(), bytes.size())) w.reading = false;
      if (cuts(d) && w.passed >= cut_.after_bytes) make_cut();
    }
    if (w.ended && w.queue.empty()) {
      w.ended = false;
      if (!discarding_ && *w.to) ::shutdown(w.to->fd(), SHUT_WR);
    }
  }

  void make_cut() {
    {
      std::lock_guard lock(relay_.mutex);
      relay_.cut_made = true;
    }
    for (Way& w : ways_) w.queue.clear();
    switch (cut_.kind) {
      case CutKind::Reset:
        client_.reset();
        server_.reset();
        for (Way& w : ways_) w.reading = false;
        break;
      case CutKind::Close:
        // FIN to both; whatever they still send is read and dropped, so that closing a
        // socket with unread bytes does not turn the FIN into a reset.
        ::shutdown(client_.fd(), SHUT_WR);
        ::shutdown(server_.fd(), SHUT_WR);
        discarding_ = true;
        break;
      case CutKind::Silent:
      case CutKind::Stall: {
        if (cut_.kind == CutKind::Silent) client_.reset();
        std::vector<pollfd> none;
        relay_.wait(none);  // until the relay stops; then what is still open closes
        for (Way& w : ways_) w.reading = false;
        break;
      }
    }
  }

  TcpRelay::State& relay_;
  Descriptor client_, server_;
  bool first_;
  // A plain copy and a flag rather than an optional: GCC's Release build warned that the
  // optional's members might be read uninitialised.
  bool cutting_;
  Cut cut_;
  bool discarding_ = false;  // after an orderly cut: nothing more is passed on
  std::array<Way, 2> ways_;  // by Direction
};

}  // namespace

bool TcpRelay::State::wait(std::vector<pollfd>& fds, int timeout_ms) {
  fds.push_back({stop_read.fd(), POLLIN, 0});
  while (::poll(fds.data(), fds.size(), timeout_ms) < 0) {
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
      refuse = cut_made && (cut->refuse_later || (cut->refuse_once && refused == 0));
      if (refuse) ++refused;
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
  // Small writes go out at once: the relay's own delay is the only one.
  const int on = 1;
  for (int fd : {client.fd(), server.fd()}) ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  Link(*this, std::move(client), std::move(server), first_connection).run();
}

TcpRelay::TcpRelay(int server_port, std::optional<Cut> cut, std::chrono::milliseconds delay,
                   std::chrono::milliseconds trickle)
    : state_(std::make_unique<State>()) {
  state_->server_port = server_port;
  state_->cut = cut;
  state_->delay = delay;
  state_->trickle = trickle;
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
