// One question and its answer over UDP, for the SQL Server Browser lookup of a named
// instance.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace platform {

// The host name resolves to no address.
class UnknownHostError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Sends `request` to `port` on every address `host` resolves to, and gives the first
// datagram that comes back and that `accept` takes; sends again every `resend` until
// `wait` has passed. Nothing: no answer in time, or every address refused (nothing
// listens on that port). Throws UnknownHostError for a name that does not resolve, and
// std::runtime_error when no socket can be made.
std::optional<std::string> ask_over_udp(const std::string& host, int port, std::string_view request,
                                        std::chrono::milliseconds wait, std::chrono::milliseconds resend,
                                        const std::function<bool(std::string_view)>& accept);

}  // namespace platform
