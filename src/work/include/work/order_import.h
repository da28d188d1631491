// The order import: from the order document to the status of its batch.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "db/session.h"
#include "work/import_batch.h"
#include "work/import_result.h"

namespace work {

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
// connection) and commits it; a commit whose reply does not come in time is a lost one. When
// the connection fails after the commit was sent and before its reply was read, a new
// connection with the same settings finds out whether the order is there (commit_doubt.h),
// `observer` told first. Throws only db::SessionOpenError, when the session options, which
// travel with the first statement, fail: nothing was sent.
ImportOutcome import_order(db::Session& session, const std::filesystem::path& document_file,
                           const ImportSettings& settings, const ImportObserver& observer = {});

}  // namespace work
