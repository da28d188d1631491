#include "main/action_steps.h"

#include <string>

#include "main/list_query.h"
#include "main/run_settings.h"
#include "platform/files.h"
#include "work/order_import.h"
#include "work/row_export.h"

namespace app {

std::optional<ResultLine> export_list(db::Session& session, const Arguments& arguments, platform::StdOutput& out) {
  const std::string_view view = view_of(arguments.action);
  return export_line(work::export_view(list_query(arguments.action, arguments.since), session, view, out), view);
}

std::optional<ResultLine> check_result_destination(const platform::StdOutput& out, bool logged) {
  if (logged) return std::nullopt;
  try {
    out.check_usable();
  } catch (const platform::OutputError& e) {
    return ResultLine{Result::OtherError, "Import nebyl proveden: jeho výsledek nelze zapsat na standardní výstup (" +
                                              std::string(e.what()) + ") a v Quelvo.ini není zadán Log"};
  }
  return std::nullopt;
}

ResultLine import_order(db::Session& session, const Arguments& arguments, settings::SettingsReader& reader,
                        const work::ImportSettings& settings, std::optional<work::CommitDoubt>& commit_doubt) {
  if (std::optional<ResultLine> line = check_import_keys(reader)) return *line;
  const bool trial = arguments.action == Action::CheckOrder;
  const work::ImportOutcome outcome = work::import_order(session, platform::path_from_utf8(arguments.order_file),
                                                         settings, trial ? work::ImportEnd::RollBack : work::ImportEnd::Commit);
  commit_doubt = outcome.commit_doubt;
  return trial ? trial_line(outcome) : import_line(outcome);
}

}  // namespace app
