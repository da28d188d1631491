// The Server setting as SQL Server's own tools take it, and the lookup of a named
// instance's port through the SQL Server Browser (UDP 1434).
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace odbc {

// "host", "host,port", "host\instance" (and "host\instance,port", where the port wins),
// each optionally prefixed by "tcp:"; the host "(local)" or "." is the local machine.
struct ServerAddress {
  std::string host;
  std::optional<int> port;  // nothing: the instance's port, or the default 1433
  std::string instance;     // empty: the default instance
};

inline constexpr int kDefaultPort = 1433;

// Nothing when `server` is not a server name in one of those forms (empty host, a port
// that is not a number from 1 to 65535, an empty instance name).
std::optional<ServerAddress> parse_server_address(std::string_view server);

// The server to connect to as the operator wrote it, and the address it names, parsed once
// where it is read.
class ServerName {
 public:
  ServerName() = default;
  explicit ServerName(std::string text) : text_(std::move(text)), address_(parse_server_address(text_)) {}

  const std::string& text() const { return text_; }
  // Nothing when the text is a server name in none of the forms.
  const std::optional<ServerAddress>& address() const { return address_; }

 private:
  std::string text_;
  std::optional<ServerAddress> address_;
};

// The TCP port of `instance` on `host` from the SQL Server Browser's answer, waiting at
// most `wait`. Nothing when no browser answers for that instance (the browser stays
// silent about instances it does not have). Throws platform::UnknownHostError.
std::optional<int> look_up_instance_port(const std::string& host, const std::string& instance,
                                         std::chrono::milliseconds wait);

// The port in a browser answer (SVR_RESP: 0x05, length, "ServerName;..;tcp;PORT;;") for
// `instance`; nothing when the answer names no TCP port for it.
std::optional<int> instance_port_from_answer(std::string_view answer, std::string_view instance);

}  // namespace odbc
