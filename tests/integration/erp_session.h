// Sessions on erpsim's ERP database for the tests of the session and of the extras built on
// it, and what the server received from them.
#pragma once

#include <string>
#include <vector>

#include "db/session.h"
#include "support/batch_log.h"
#include "support/erpsim_server.h"

namespace testsupport {

// For the tests that check what the server received (erpsim's batch log) or need its fault
// switches.
inline constexpr const char* kErpsimOnly = "checks what erpsim received; not run against another server";

// The connection values of erpsim's ERP database, the login given or the right one.
db::ConnectParams erp_params(const ErpsimServer& server, const std::string& app = "Quelvo",
                             const std::string& password = kErpPassword);

// Opens `sql` on erpsim's ERP database; a failure fails the test.
void open_erp(db::Session& sql, const ErpsimServer& server, const std::string& app = "Quelvo");

// What the server received from the program.
std::vector<LoggedBatch> batches_received(const ErpsimServer& server);

// The statements the server received, without the session options ahead of each
// connection's first (or in a batch of their own, ahead of a CREATE PROCEDURE, say).
std::vector<std::string> statements_received(const ErpsimServer& server);

// The first column of the first row of `text`, as an integer.
int select_int(db::Session& sql, const std::string& text);

}  // namespace testsupport
