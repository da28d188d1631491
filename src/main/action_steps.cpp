#include "main/action_steps.h"

#include <string>

#include "main/list_query.h"
#include "main/run_settings.h"
#include "platform/files.h"
#include "platform/stop_request.h"
#include "work/order_import.h"
#include "work/row_export.h"

namespace app {

namespace {

// What SQL Server says for a lock waited for longer than SET LOCK_TIMEOUT allows (1222).
constexpr std::string_view kLockTimeoutText = "Lock request time out period exceeded";

// The words of a database failure whose cause a step kept; none for one that says nothing
// more than the line.
std::string words_of(db::Cause cause, const std::string& message, const FailureContext& context) {
  if (cause == db::Cause::Unknown) return {};
  return failure_words(db::DatabaseError(message, cause), context);
}

// What an import's line does not say: the cause of a database error, or the batch's own
// message where the line drops it (the lines of its steps 3 to 6 end with their text).
std::string import_words(const work::ImportOutcome& outcome, const FailureContext& context) {
  using Kind = work::ImportOutcome::Kind;
  if (outcome.kind == Kind::Failed) return words_of(outcome.cause, outcome.message, context);
  if (outcome.kind != Kind::BatchFailed || outcome.failed_step < 3 || outcome.message.empty()) return {};
  // A lock time-out the batch caught comes back as its message (SQL Server's text of 1222).
  if (outcome.message.find(kLockTimeoutText) != std::string::npos)
    return words_of(db::Cause::LockTimeout, outcome.message, context);
  return "the import batch failed at its step " + std::to_string(outcome.failed_step) + ": " + outcome.message;
}

}  // namespace

StepEnd export_list(db::Session& session, const Arguments& arguments, platform::StdOutput& out,
                    const FailureContext& context) {
  const std::string_view view = view_of(arguments.action);
  const platform::Activity exporting("exporting the view " + std::string(view));
  const work::ExportOutcome outcome =
      work::export_view(list_query(arguments.action, arguments.since), session, view, out);
  return {export_line(outcome, view), words_of(outcome.cause, outcome.message, context)};
}

std::optional<ResultLine> check_result_destination(const platform::StdOutput& out, bool logged) {
  if (logged) return std::nullopt;
  try {
    out.check_usable();
  } catch (const platform::OutputError& e) {
    return ResultLine{Result::OtherError, "Import nebyl proveden: jeho výsledek nelze zapsat na standardní výstup (" +
                                              std::string(e.what()) + ") ani do protokolu běhů (Log)"};
  }
  return std::nullopt;
}

StepEnd import_order(db::Session& session, const Arguments& arguments, settings::SettingsReader& reader,
                     const work::ImportSettings& settings, std::optional<work::CommitDoubt>& commit_doubt,
                     const FailureContext& context, const work::ImportObserver& observer) {
  if (std::optional<ResultLine> line = check_import_keys(reader)) return {line, {}};
  const bool trial = arguments.action == Action::CheckOrder;
  const platform::Activity importing((trial ? "trying the order of " : "importing the order of ") + arguments.order_file);
  const work::ImportOutcome outcome =
      work::import_order(session, platform::path_from_utf8(arguments.order_file), settings,
                         trial ? work::ImportEnd::RollBack : work::ImportEnd::Commit, observer);
  commit_doubt = outcome.commit_doubt;
  return {trial ? trial_line(outcome) : import_line(outcome), import_words(outcome, context)};
}

}  // namespace app
