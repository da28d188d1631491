// The steps of the action a run was asked for: the list export and the order import.
#pragma once

#include <optional>

#include <string>

#include "db/session.h"
#include "main/arguments.h"
#include "main/failure_words.h"
#include "main/result_lines.h"
#include "platform/std_output.h"
#include "settings/settings_reader.h"
#include "work/import_batch.h"
#include "work/import_result.h"
#include "work/order_import.h"

namespace app {

// How a step ended: its line, and the words for standard error and the run log when it failed
// for a reason the line does not say (empty when it says all).
struct StepEnd {
  std::optional<ResultLine> line;
  std::string words;
};

// The list export of the action, its rows written to `out`; the closing line, none when
// every row was written.
StepEnd export_list(db::Session& session, const Arguments& arguments, platform::StdOutput& out,
                    const FailureContext& context);

// new-order: the line that refuses an import whose result could be written nowhere, since
// `out` takes nothing at all and no run log is open (`logged` false). The order would be in
// the ERP and nobody told.
std::optional<ResultLine> check_result_destination(const platform::StdOutput& out, bool logged);

// new-order: the keys the import needs (`reader`), the document, its import with `settings`.
// `commit_doubt` tells a commit whose reply was lost, and what was found out; `observer` is
// told of it before it is looked into. check-order: the same, always rolled back.
StepEnd import_order(db::Session& session, const Arguments& arguments, settings::SettingsReader& reader,
                     const work::ImportSettings& settings, std::optional<work::CommitDoubt>& commit_doubt,
                     const FailureContext& context, const work::ImportObserver& observer);

}  // namespace app
