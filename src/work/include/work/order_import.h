// The order import: from the order document to the status of its batch.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "db/session.h"
#include "work/import_batch.h"
#include "work/import_result.h"

namespace work {

// How an import ends once its batch has reported the order created.
enum class ImportEnd {
  Commit,
  // A trial (check-order): everything the import does, the side-table statement included,
  // in one transaction that is rolled back whatever happens, and never a commit.
  RollBack,
};

// What the import tells its caller while it runs.
struct ImportObserver {
  // The reply to the commit was lost (`lost` says how): called before the order is looked
  // for on a new connection, which takes a while.
  std::function<void(const std::string& lost)> commit_in_doubt;
};

// The commit's reply is waited for this long unless the session's reply limit says
// otherwise; a later one is a lost one, and the order is looked for.
inline constexpr int kCommitReplySeconds = 10;

// Loads the order document from `document_file`, prepares the side table, reads and checks
// the document, then runs its batch once on the open `session` (never again after a lost
// connection) and commits it, or rolls it back as `end` says; a commit whose reply does not
// come in time is a lost one. When the connection fails after the commit was sent and before
// its reply was read, a new connection with the same settings finds out whether the order is
// there (commit_doubt.h), `observer` told first. Every other way out rolls the import's
// transaction back; a connection where even that fails is closed, so that the server rolls
// back. Throws only db::SessionOpenError, when the session options, which travel with the
// first statement, fail: the session is closed then.
ImportOutcome import_order(db::Session& session, const std::filesystem::path& document_file,
                           const ImportSettings& settings, ImportEnd end = ImportEnd::Commit,
                           const ImportObserver& observer = {});

}  // namespace work
