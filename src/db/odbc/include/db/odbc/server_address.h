// The Server setting as SQL Server's own tools take it, and the lookup of a named
// instance's port through the SQL Server Browser (UDP 1434).
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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

// One instance a SQL Server Browser tells of.
struct BrowserInstance {
  std::string name;
  std::optional<int> tcp_port;  // nothing: it takes no TCP connections (named pipes only)
  bool operator==(const BrowserInstance&) const = default;
};

// The instances a browser answer describes (SVR_RESP: 0x05, length, then for each
// "ServerName;S;InstanceName;I;...;tcp;PORT;;"); none for anything else.
std::vector<BrowserInstance> browser_instances(std::string_view answer);

// What the SQL Server Browser of a host told about an instance.
struct InstanceLookup {
  enum class End {
    Found,         // `port`
    Unknown,       // the browser answered, and not for the instance: it knows `known`
    WithoutTcp,    // the browser knows the instance, but it takes no TCP connections
    NoBrowser,     // nothing listens at UDP 1434 of the host
    NoAnswer,      // no answer by the deadline
  };
  End end = End::NoAnswer;
  int port = 0;
  std::vector<std::string> known;
};

// Asks the SQL Server Browser of `host` for `instance` (and for every instance it has,
// which tells an unknown instance at once, since a browser stays silent about those) until
// `deadline`. Throws what platform::look_up_host throws.
InstanceLookup look_up_instance(const std::string& host, const std::string& instance,
                                std::chrono::steady_clock::time_point deadline);

// Where a server setting points: the host as written (the driver looks it up again) and
// the TCP port.
struct Endpoint {
  std::string host;
  int port = kDefaultPort;
};

// The endpoint of `server`, found by `deadline`: the host name looked up (so that an unknown
// or unanswered name is told as such, and within the time), a named instance's port asked
// of the SQL Server Browser. Throws DatabaseError whose cause says what failed and whose
// target names the host (and instance); `timeout_seconds` goes into the target.
Endpoint resolve_server(const ServerName& server, int timeout_seconds, std::chrono::steady_clock::time_point deadline);

}  // namespace odbc
