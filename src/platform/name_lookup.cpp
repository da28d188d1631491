#include "platform/name_lookup.h"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <netdb.h>
#include <sys/socket.h>
#endif

#include <memory>
#include <mutex>

#include "platform/bounded_call.h"

namespace platform {
namespace {

struct AddrInfoFree {
  void operator()(addrinfo* a) const { ::freeaddrinfo(a); }
};
using AddrInfoList = std::unique_ptr<addrinfo, AddrInfoFree>;

// getaddrinfo's answer; null with `status` when it found nothing.
struct Found {
  AddrInfoList list;
  int status = 0;
};

Found get_addresses(const std::string& host, const std::string& port, int flags) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_DGRAM;
  hints.ai_flags = flags;
  addrinfo* list = nullptr;
  Found found;
  found.status = ::getaddrinfo(host.c_str(), port.c_str(), &hints, &list);
  if (found.status == 0) found.list.reset(list);
  return found;
}

std::vector<SocketAddress> copied(const addrinfo* list) {
  std::vector<SocketAddress> out;
  for (const addrinfo* a = list; a; a = a->ai_next)
    out.push_back({a->ai_family, std::string(reinterpret_cast<const char*>(a->ai_addr), a->ai_addrlen)});
  return out;
}

}  // namespace

void start_sockets() {
#ifdef _WIN32
  static const bool started = [] {
    WSADATA data;
    return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  if (!started) throw std::runtime_error("cannot start Windows sockets");
#endif
}

std::vector<SocketAddress> look_up_host(const std::string& host, int port,
                                        std::chrono::steady_clock::time_point deadline) {
  start_sockets();
  const std::string service = std::to_string(port);
  // An address needs no name service, and no thread to wait for one.
  if (Found numeric = get_addresses(host, service, AI_NUMERICHOST); numeric.list) return copied(numeric.list.get());

  // The lookup owns what it works on: it may outlive this call.
  auto found = std::make_shared<Found>();
  if (!finish_by([found, host, service] { *found = get_addresses(host, service, 0); }, deadline))
    throw NameLookupTimeout("The host name " + host + " could not be looked up in time");
  if (!found->list) {
    // Also Windows' WSATRY_AGAIN, which its headers give this name.
    if (found->status == EAI_AGAIN) throw NameServiceUnavailable("The name service did not answer for " + host);
#ifndef _WIN32
    // Every other answer means that the name, as the name service knows it, has no address.
    if (found->status == EAI_SYSTEM || found->status == EAI_MEMORY)
      throw std::runtime_error("Cannot look up host names: " + std::string(gai_strerror(found->status)));
#endif
    throw UnknownHostError("Unknown host machine name: " + host);
  }
  return copied(found->list.get());
}

}  // namespace platform
