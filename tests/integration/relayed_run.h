// A quelvo run whose connection passes a relay that may cut it (support/tcp_relay.h), against
// a fresh erpsim with the demo rows: what the run wrote, what passed over its first
// connection, and what the ERP holds afterwards. The tests that cut a connection at every
// byte of an exchange share it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "support/erpsim_server.h"
#include "support/quelvo_run.h"
#include "support/tcp_relay.h"

namespace testsupport {

// "client to server after 12 bytes, reset", for a test's trace.
std::string describe(const Cut& cut);

// What one run did.
struct RelayedRun {
  std::vector<std::string> lines;
  std::vector<std::string> erp;  // every ERP row afterwards, times masked
  bool side_table = false;       // the import's side table exists afterwards
  std::vector<Exchange> exchanges;  // of the first connection
  std::string log;                  // the run log's line
};

// The settings that fit the demo rows, for the server value `server`, and a run log.
IniKeys relayed_settings(const std::string& server);

// Runs `args` (after the program) with relayed_settings and `more` settings, through a relay
// that makes `cut`. erpsim's certificate keeps the TLS handshake of the login
// the same size on every run, so that a byte counted on an uncut run is the same byte on a
// cut one. The ERP is read once the relay has closed what it kept open.
RelayedRun run_relayed(const QuelvoInstall& install, const std::vector<std::string>& args, std::optional<Cut> cut,
                       const IniKeys& more = {});

// Every ERP row of a fresh erpsim with the demo rows, times masked: what a run that changes
// nothing leaves.
std::vector<std::string> demo_erp_rows();

// Where in the first connection one request and its reply lie.
struct ExchangeBytes {
  std::size_t request_start = 0, request_end = 0;  // client to server
  std::size_t reply_start = 0, reply_end = 0;      // server to client
};

// The requests of an uncut run and their replies, in order.
std::vector<ExchangeBytes> exchange_bytes(const std::vector<Exchange>& runs);

// Whether a request's bytes carry `ascii` as SQL text (UTF-16).
bool holds(const std::string& request, const std::string& ascii);

}  // namespace testsupport
