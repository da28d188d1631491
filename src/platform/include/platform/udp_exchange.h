// Questions and their answers over UDP, for the SQL Server Browser lookup of a named
// instance.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/name_lookup.h"

namespace platform {

// How an exchange over UDP ended.
enum class UdpExchangeEnd {
  Answered,  // `take` took an answer
  Refused,   // every address refused the datagrams: nothing listens on that port
  NoAnswer,  // nothing that `take` took came back before the deadline
};

// Sends each of `requests` to `port` on every address `host` resolves to, and hands every
// datagram that comes back to `take` until it returns true; sends again every `resend`
// until `deadline`. The name lookup counts against the same deadline. No call blocks past
// it: every socket is polled, and read only without waiting. Throws what look_up_host
// throws, and std::runtime_error when no socket can be made.
UdpExchangeEnd ask_over_udp(const std::string& host, int port, const std::vector<std::string>& requests,
                            std::chrono::steady_clock::time_point deadline, std::chrono::milliseconds resend,
                            const std::function<bool(std::string_view)>& take);

}  // namespace platform
