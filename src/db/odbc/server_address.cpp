#include "db/odbc/server_address.h"

#include <vector>

#include "db/odbc/odbc_error.h"
#include "platform/udp_exchange.h"
#include "text/compare.h"

namespace odbc {
namespace {

constexpr int kBrowserPort = 1434;
constexpr char kUnicastListRequest = 0x03;      // CLNT_UCAST_EX: every instance of the host
constexpr char kUnicastInstanceRequest = 0x04;  // CLNT_UCAST_INST: the one named
constexpr char kServerResponse = 0x05;

// Host and instance names, and the browser's keys, ignore letter case.
bool same_name(std::string_view a, std::string_view b) { return text::equal_ignoring_ascii_case(a, b); }

bool starts_with_no_case(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && same_name(text.substr(0, prefix.size()), prefix);
}

std::optional<int> parse_port(std::string_view text) {
  if (text.empty() || text.size() > 5) return std::nullopt;
  int port = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    port = port * 10 + (c - '0');
  }
  if (port < 1 || port > 65535) return std::nullopt;
  return port;
}

std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  for (;;) {
    const auto at = text.find(separator);
    parts.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return parts;
    text.remove_prefix(at + 1);
  }
}

}  // namespace

std::optional<ServerAddress> parse_server_address(std::string_view server) {
  if (starts_with_no_case(server, "tcp:")) server.remove_prefix(4);
  ServerAddress address;
  if (const auto comma = server.rfind(','); comma != std::string_view::npos) {
    address.port = parse_port(server.substr(comma + 1));
    if (!address.port) return std::nullopt;
    server = server.substr(0, comma);
  }
  if (const auto backslash = server.find('\\'); backslash != std::string_view::npos) {
    address.instance = server.substr(backslash + 1);
    if (address.instance.empty()) return std::nullopt;
    server = server.substr(0, backslash);
  }
  if (server.empty()) return std::nullopt;
  address.host = (server == "." || same_name(server, "(local)")) ? "localhost" : std::string(server);
  return address;
}

std::vector<BrowserInstance> browser_instances(std::string_view answer) {
  std::vector<BrowserInstance> instances;
  if (answer.size() < 3 || answer[0] != kServerResponse) return instances;
  // One answer may describe several instances, each "key;value;" pairs ended by ";;".
  const std::vector<std::string_view> fields = split(answer.substr(3), ';');
  BrowserInstance* current = nullptr;
  std::size_t i = 0;
  while (i + 1 < fields.size()) {
    if (fields[i].empty()) {  // the ";;" that ends one instance's description
      current = nullptr;
      ++i;
      continue;
    }
    if (same_name(fields[i], "InstanceName")) current = &instances.emplace_back(BrowserInstance{std::string(fields[i + 1]), {}});
    if (current && same_name(fields[i], "tcp")) current->tcp_port = parse_port(fields[i + 1]);
    i += 2;
  }
  return instances;
}

InstanceLookup look_up_instance(const std::string& host, const std::string& instance,
                                std::chrono::steady_clock::time_point deadline) {
  std::string named(1, kUnicastInstanceRequest);
  named += instance;
  named += '\0';
  InstanceLookup lookup;
  // A lost datagram is asked again after half a second.
  const platform::UdpExchangeEnd end = platform::ask_over_udp(
      host, kBrowserPort, {named, std::string(1, kUnicastListRequest)}, deadline, std::chrono::milliseconds(500),
      [&](std::string_view answer) {
        const std::vector<BrowserInstance> told = browser_instances(answer);
        if (told.empty()) return false;
        lookup.known.clear();
        for (const BrowserInstance& i : told) {
          if (!same_name(i.name, instance)) {
            lookup.known.push_back(i.name);
            continue;
          }
          lookup.end = i.tcp_port ? InstanceLookup::End::Found : InstanceLookup::End::WithoutTcp;
          lookup.port = i.tcp_port.value_or(0);
          return true;
        }
        lookup.end = InstanceLookup::End::Unknown;
        return true;
      });
  if (end == platform::UdpExchangeEnd::Refused) lookup.end = InstanceLookup::End::NoBrowser;
  if (end == platform::UdpExchangeEnd::NoAnswer) lookup.end = InstanceLookup::End::NoAnswer;
  return lookup;
}

namespace {

// The failure of a lookup, as the error that tells it.
[[noreturn]] void throw_lookup_failure(const InstanceLookup& lookup, ConnectTarget target) {
  using End = InstanceLookup::End;
  const std::string host = target.host;
  const std::string instance = target.instance;
  switch (lookup.end) {
    case End::Found: break;
    case End::Unknown:
      throw DatabaseError("The SQL Server Browser of " + host + " knows no instance " + instance, Cause::InstanceUnknown,
                          std::move(target), lookup.known);
    case End::WithoutTcp:
      throw DatabaseError("The instance " + instance + " of " + host + " takes no TCP connections",
                          Cause::InstanceWithoutTcp, std::move(target));
    case End::NoBrowser:
      throw DatabaseError("No SQL Server Browser listens on " + host, Cause::NoBrowser, std::move(target));
    case End::NoAnswer: break;
  }
  throw DatabaseError("No SQL Server Browser of " + host + " answered for the instance " + instance,
                      Cause::BrowserSilent, std::move(target));
}

}  // namespace

Endpoint resolve_server(const ServerName& server, int timeout_seconds,
                        std::chrono::steady_clock::time_point deadline) {
  const std::optional<ServerAddress>& address = server.address();
  if (!address) throw DatabaseError("Not a server name: " + server.text(), Cause::ServerNameInvalid);
  ConnectTarget target{address->host, address->port.value_or(0), address->instance, timeout_seconds};
  const bool ask_browser = !address->port && !address->instance.empty();
  if (!ask_browser && target.port == 0) target.port = kDefaultPort;
  try {
    if (!ask_browser) {
      platform::look_up_host(address->host, target.port, deadline);
      return {address->host, target.port};
    }
    const InstanceLookup lookup = look_up_instance(address->host, address->instance, deadline);
    if (lookup.end != InstanceLookup::End::Found) throw_lookup_failure(lookup, std::move(target));
    return {address->host, lookup.port};
  } catch (const platform::UnknownHostError& e) {
    throw DatabaseError(e.what(), Cause::UnknownHost, std::move(target));
  } catch (const platform::NameLookupTimeout& e) {
    throw DatabaseError(e.what(), Cause::NameLookupTimeout, std::move(target));
  } catch (const platform::NameServiceUnavailable& e) {
    throw DatabaseError(e.what(), Cause::NameServiceUnavailable, std::move(target));
  }
}

}  // namespace odbc
