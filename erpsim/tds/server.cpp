// The listening socket, and one thread per connection, reaped as connections end.

#include "tds/server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "tds/certificate.h"
#include "tds/connection.h"
#include "tds/tls_session.h"

namespace erpsim::tds {

namespace {

std::runtime_error os_error(const std::string& what) {
  return std::runtime_error(what + ": " + std::strerror(errno));
}

}  // namespace

Server::Server(Store& store, ServerOptions options) : context_{store, std::move(options), nullptr, {}, nullptr} {
  if (!context_.options.log_file.empty()) context_.log = std::make_unique<BatchLog>(context_.options.log_file);
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) throw os_error("cannot create a pipe");
  wake_read_ = fds[0];
  wake_write_ = fds[1];
}

Server::~Server() {
  stop();
  ::close(wake_read_);
  ::close(wake_write_);
}

int Server::listen(const std::string& address, int port) {
  Socket s(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (s.fd() < 0) throw os_error("cannot create a socket");
  int one = 1;
  ::setsockopt(s.fd(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  if (::inet_pton(AF_INET, address.c_str(), &addr.sin_addr) != 1)
    throw std::runtime_error("not an IPv4 address: " + address);
  if (::bind(s.fd(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    throw os_error("cannot listen on " + address + ":" + std::to_string(port));
  }
  if (::listen(s.fd(), 64) != 0) throw os_error("cannot listen");
  socklen_t len = sizeof addr;
  ::getsockname(s.fd(), reinterpret_cast<sockaddr*>(&addr), &len);
  prepare_tls(address);
  listener_ = std::move(s);
  return ntohs(addr.sin_port);
}

void Server::prepare_tls(const std::string& address) {
  const EncryptionOptions& o = context_.options.encryption;
  if (o.setting == EncryptionSetting::Off) return;
  ServerCertificate certificate;
  if (!o.certificate_file.empty()) {
    certificate = load_certificate(o.certificate_file, o.key_file);
  } else {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const auto day = hours(24);
    CertificateRequest request{o.certificate_names.empty() ? names_for_address(address) : o.certificate_names,
                               o.certificate_expired ? now - 30 * day : now - day,
                               o.certificate_expired ? now - day : now + 365 * day};
    certificate = make_certificate(request);
  }
  context_.tls = std::make_shared<const TlsContext>(certificate, o.versions);
  certificate_pem_ = tds::certificate_pem(certificate);
}

void Server::run() {
  while (!stopping_) {
    pollfd fds[2] = {{listener_.fd(), POLLIN, 0}, {wake_read_, POLLIN, 0}};
    if (::poll(fds, 2, 1000) < 0) {
      if (errno == EINTR) continue;
      throw os_error("poll failed");
    }
    reap_finished();
    if (stopping_ || (fds[1].revents & POLLIN)) break;
    if (!(fds[0].revents & POLLIN)) continue;
    int fd = ::accept4(listener_.fd(), nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    MutexLock lock(mutex_);
    if (stopping_) {
      ::close(fd);
      break;
    }
    Client& client = clients_.emplace_back();
    client.socket = Socket(fd);
    int id = next_id_++;
    client.thread = std::thread([this, &client, id] {
      Connection(context_, client.socket, id).run();
      // The client sees the end now, not when the accepting loop next reaps the thread: one
      // refused without an answer waits for it.
      client.socket.shutdown();
      client.finished = true;
    });
  }
}

void Server::reap_finished() {
  MutexLock lock(mutex_);
  for (auto it = clients_.begin(); it != clients_.end();) {
    if (it->finished) {
      it->thread.join();
      it = clients_.erase(it);
    } else {
      ++it;
    }
  }
}

void Server::stop() {
  if (!stopping_.exchange(true)) {
    char b = 1;
    [[maybe_unused]] auto n = ::write(wake_write_, &b, 1);
  }
  std::list<Client> clients;
  {
    MutexLock lock(mutex_);
    for (Client& c : clients_) c.socket.shutdown();
    clients.splice(clients.end(), clients_);
  }
  for (Client& c : clients) {
    if (c.thread.joinable()) c.thread.join();
  }
}

}  // namespace erpsim::tds
