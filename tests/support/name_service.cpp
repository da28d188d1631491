#include "support/name_service.h"

#include <netdb.h>

#include <iostream>

namespace testsupport {

bool name_service_tells_unknown_hosts(const std::string& what) {
  static const int answer = [] {
    addrinfo* found = nullptr;
    const int status = ::getaddrinfo(kNoSuchHost.c_str(), nullptr, nullptr, &found);
    if (found) ::freeaddrinfo(found);
    return status;
  }();
  if (answer == EAI_NONAME) return true;
  std::cout << "not checked: " << what << ": this machine's name service gave no \"no such name\" for " << kNoSuchHost
            << " (" << (answer == 0 ? "it found an address" : ::gai_strerror(answer)) << ")\n";
  return false;
}

}  // namespace testsupport
