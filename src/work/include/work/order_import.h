// The order import: from the order document to the status of its batch.
#pragma once

#include <filesystem>

#include "db/session.h"
#include "work/import_batch.h"
#include "work/import_result.h"

namespace work {

// Loads the order document from `document_file`, prepares the side table, reads and checks
// the document, then runs its batch once on the open `session` (never again after a lost
// connection) and commits it. When the connection fails after the commit was sent and
// before its reply was read, a new connection with the same settings finds out whether the
// order is there (commit_doubt.h). Throws only db::SessionOpenError, when the session
// options, which travel with the first statement, fail: nothing was sent.
ImportOutcome import_order(db::Session& session, const std::filesystem::path& document_file,
                           const ImportSettings& settings);

}  // namespace work
