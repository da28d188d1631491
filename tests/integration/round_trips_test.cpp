// How many request/response exchanges a run costs, counted by a relay between quelvo and
// erpsim: on a real network each one is a network delay, and quelvo is started once per
// request. The pre-login, the TLS handshake that encrypts the login (two exchanges in TLS 1.2,
// which SQL Server speaks to a TDS 7 client) and the login are four; an export sends one batch
// (the session options, the view check and the query), an import three (the options with the
// side-table statement, the batch, the commit).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "support/erpsim_server.h"
#include "support/golden_batches.h"
#include "support/quelvo_run.h"
#include "support/tcp_relay.h"

namespace {

using testsupport::Direction;
using testsupport::Exchange;

// The requests of a connection: its runs of bytes from the client.
std::size_t requests_of(const std::vector<Exchange>& runs) {
  return static_cast<std::size_t>(std::count_if(runs.begin(), runs.end(), [](const Exchange& run) {
    return run.direction == Direction::ClientToServer;
  }));
}

struct TripCase {
  const char* name;
  std::vector<std::string> args;  // a "-file" is followed by the name of a fixture document
  std::size_t exchanges;
  const char* line_start;  // of the first line written
  testsupport::IniKeys more = {};  // settings besides those that fit the demo rows
  int connections = 1;
};

TEST(RoundTrips, EachActionTakesTheFewestExchanges) {
  const TripCase cases[] = {
      {"clients", {"-action", "clients", "-t", "0"}, 5, "1;100;"},
      {"delivery-addresses", {"-action", "delivery-addresses", "-t", "0"}, 5, "5;200;"},
      {"stock-cards", {"-action", "stock-cards", "-t", "0"}, 5, "1;001;"},
      {"orders", {"-action", "orders", "-t", "0"}, 5, "1;100;"},
      {"molvarr-currencies", {"-action", "molvarr-currencies"}, 5, "1;CZK;"},
      {"molvarr-countries", {"-action", "molvarr-countries", "-t", "0"}, 5, "1;CZ;"},
      // The commit's own exchange included.
      {"new order", {"-action", "new-order", "-file", "existing_place_ordinary_lines.xml"}, 7, "OK;"},
      // Lines added to a header found by its pairing mark: before the commit, the ID of the
      // newest line is read inside the transaction, to look for should the commit's reply be
      // lost. Nothing sent earlier can know it: the lines do not exist before the batch, the
      // batch's text is fixed, and a read with the commit would be lost with its reply.
      {"lines for a header found by its pairing mark",
       {"-action", "new-order", "-file", "matched_pairing_mark.xml"}, 8, "OK;"},
      // The look for an earlier import travels with the batch.
      {"new order, sent again only once",
       {"-action", "new-order", "-file", "existing_place_ordinary_lines.xml"}, 7, "OK;", {{"OpakovaneOdeslani", "ano"}}},
      // The trial's BEGIN TRAN travels with the side-table statement, its rollback in the commit's place.
      {"trial of an order", {"-action", "check-order", "-file", "existing_place_ordinary_lines.xml"}, 7,
       "OK;check-order;"},
      // One statement for the server, the login and the import's objects, one per view; and,
      // as the settings leave the encryption to the server, a connection of its own that asks
      // only for its pre-login, to say what the connection got.
      {"check", {"-action", "check"}, 11, "OK;settings;", {}, 2},
  };
  testsupport::QuelvoInstall install;
  for (const TripCase& c : cases) {
    // Also through a relay that delays every byte, as the slow-link benchmark's does: the same
    // lines and exchanges.
    std::vector<std::string> undelayed;
    for (const auto delay : {std::chrono::milliseconds(0), std::chrono::milliseconds(5)}) {
      SCOPED_TRACE(std::string(c.name) + ", delay " + std::to_string(delay.count()) + " ms");
      testsupport::ErpsimServer erpsim({{"--demo"}, false});
      testsupport::TcpRelay relay(erpsim.port(), std::nullopt, delay);
      testsupport::IniKeys settings = testsupport::with_setting(
          testsupport::with_setting(testsupport::default_ini(relay.server_value()), "RadaTPV", "TPV"), "RadaDok", "100");
      settings.insert(settings.end(), c.more.begin(), c.more.end());
      install.write_ini(settings);
      std::vector<std::string> args = c.args;
      if (args.size() == 4 && args[2] == "-file") args[3] = install.write("order.xml", testsupport::golden_batch_file(args[3])).string();
      const std::vector<std::string> lines = testsupport::crlf_lines(install.run(args).out);
      ASSERT_FALSE(lines.empty());
      EXPECT_EQ(lines[0].rfind(c.line_start, 0), 0u) << lines[0];
      if (delay.count() == 0) undelayed = lines;
      EXPECT_EQ(lines, undelayed);
      EXPECT_EQ(relay.connections(), c.connections);
      EXPECT_EQ(requests_of(relay.first_connection()), c.exchanges);
    }
  }
}

}  // namespace
