// The order import: from the order document to the status of its batch.
#pragma once

#include <functional>
#include <string>

#include "db/session.h"
#include "platform/xml_document.h"
#include "work/import_batch.h"
#include "work/import_result.h"

namespace work {

// Reloads `document` from its file, prepares the side table, reads and checks the document,
// then runs its batch once on the open `session` (never again after a lost connection) and
// commits it. When the connection fails after the commit was sent and before its reply was
// read, a new connection with the same settings finds out whether the order is there
// (commit_doubt.h). `document` is left unloaded once read. Throws only db::SessionOpenError,
// when the session options, which travel with the first statement, fail: nothing was sent.
// What the import tells its caller while it runs.
struct ImportObserver {
  // The reply to the commit was lost (`lost` says how): called before the order is looked
  // for on a new connection, which takes a while.
  std::function<void(const std::string& lost)> commit_in_doubt;
};

// The commit's reply is waited for this long unless the session's reply limit says
// otherwise; a later one is a lost one, and the order is looked for.
inline constexpr int kCommitReplySeconds = 10;

ImportOutcome import_order(db::Session& session, platform::XmlDocument& document, const ImportSettings& settings,
                           const ImportObserver& observer = {});

}  // namespace work
