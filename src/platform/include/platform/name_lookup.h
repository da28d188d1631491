// Host names turned into addresses within a time limit. The system's resolver waits for a
// slow name service as long as it is configured to (several times 5 s by default), and
// cannot be told to stop: its answer is waited for until a deadline only.
#pragma once

#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

namespace platform {

// The host name resolves to no address.
class UnknownHostError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The name service did not answer in time.
class NameLookupTimeout : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The name service could not be reached, or answered that it cannot tell now: the lookup
// ended, but without an answer about the name.
class NameServiceUnavailable : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One address of a host, with a port: the system's socket address, copied.
struct SocketAddress {
  int family = 0;      // AF_INET, AF_INET6
  std::string bytes;   // the sockaddr_in or sockaddr_in6
};

// Every address of `host` (a name, or an IPv4 or IPv6 address, which needs no lookup) for
// datagrams to `port`. Throws UnknownHostError, NameLookupTimeout when the name service has
// not answered by `deadline`, NameServiceUnavailable when it gave no answer about the name,
// std::runtime_error when the system cannot look names up.
std::vector<SocketAddress> look_up_host(const std::string& host, int port,
                                        std::chrono::steady_clock::time_point deadline);

// Windows sockets are started once per process before any other socket call; elsewhere
// this does nothing. Throws std::runtime_error when they cannot start.
void start_sockets();

}  // namespace platform
