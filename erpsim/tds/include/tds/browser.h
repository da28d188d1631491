// The SQL Server Browser's answer for one named instance (SSRP over UDP port 1434), so
// that clients can find erpsim by "host\INSTANCE" as they find a real named instance.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tds/packet_stream.h"

namespace erpsim::tds {

// Where clients ask the SQL Server Browser.
inline constexpr int kBrowserPort = 1434;

// The reply to one request datagram: SVR_RESP (0x05, length, "ServerName;...;tcp;PORT;;")
// for a unicast/broadcast enumeration (0x02, 0x03) or for a request naming `instance`
// (0x04, compared without regard to case); nothing for any other request, as the real
// browser stays silent about instances it does not have.
std::optional<std::vector<std::uint8_t>> browser_reply(std::string_view request, std::string_view server_name,
                                                       std::string_view instance, int tcp_port);

class Browser {
 public:
  // Binds UDP `address`:`udp_port` (1434 for real clients). Throws std::runtime_error when
  // the port is taken.
  Browser(const std::string& address, int udp_port, std::string server_name, std::string instance, int tcp_port);
  ~Browser();  // stops and joins the thread
  Browser(const Browser&) = delete;
  Browser& operator=(const Browser&) = delete;

 private:
  void run();

  Socket socket_;
  std::string server_name_;
  std::string instance_;
  int tcp_port_;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

}  // namespace erpsim::tds
