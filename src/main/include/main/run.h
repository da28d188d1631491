// One run of the program: arguments, settings, session, then the one action.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/session.h"
#include "main/arguments.h"
#include "main/result_lines.h"
#include "main/run_log.h"
#include "platform/std_output.h"
#include "settings/settings_reader.h"

namespace app {

// The settings every action needs.
struct ConnectionSettings {
  std::string server, database, login, password;
  std::string modification_series, unit_of_measure;
  std::string driver;  // optional
};

// Steps of a run. Each gives the line that ends the run, or nothing to go on.

// The connection settings from `settings_file`; an absent key counts as empty.
std::optional<ResultLine> read_connection_settings(settings::SettingsReader& reader,
                                                   const std::filesystem::path& settings_file,
                                                   ConnectionSettings& settings);
// Opens `session` with the settings. Throws db::SessionOpenError when it cannot.
void open_session(db::Session& session, const ConnectionSettings& settings);
// The line of a session that did not open: a setting the driver refused, 20 to 24, or 999.
ResultLine open_failure_line(const db::DatabaseError& failure);
// The list export of `action`, its rows written to `out`.
std::optional<ResultLine> export_list(db::Session& session, const Arguments& arguments, platform::StdOutput& out);
// new-order: the line that refuses an import whose result could be written nowhere, since
// `out` takes nothing at all and no run log is set (`logged` false). The order would be in
// the ERP and nobody told.
std::optional<ResultLine> check_result_destination(const platform::StdOutput& out, bool logged);
// new-order: Sklad and RadaDok, the document, its import. `commit_doubt` tells a commit
// whose reply was lost, and what was found out.
ResultLine import_order(db::Session& session, const Arguments& arguments, const ConnectionSettings& connection,
                        settings::SettingsReader& reader, std::optional<work::CommitDoubt>& commit_doubt);

// One run, for the length of one process: the steps in order, each result line written.
class Run {
 public:
  // `args` as main received them (index 0 is the program); result lines go to `out`.
  // Attaches the console.
  Run(std::vector<std::string> args, std::filesystem::path settings_file, platform::StdOutput& out);
  // Detaches the console; the session closes with it. Never throws.
  ~Run();
  Run(const Run&) = delete;
  Run& operator=(const Run&) = delete;

  // Throws what no step turns into a result line (an unreadable settings file, a failed
  // output).
  void execute();

  // True once a result line has been written.
  bool reported() const { return !result_lines_.empty(); }
  // Writes one result line.
  void report(const ResultLine& line);

  // What the run did, for the run log: the action asked for, the server setting, the
  // result lines and the rows exported. Never throws.
  void describe(RunRecord& record);
  // The run log's file; empty when the settings name none or cannot be read, or name one
  // that cannot be a path (said on standard error). Never throws.
  std::filesystem::path log_file();

 private:
  // Tells the operator on standard error what a line cannot say: which settings file was
  // looked for, a missing section, a missing or misspelt key. Never throws.
  void explain(const ResultLine& line) noexcept;
  // Writes `line` when there is one; true when the run goes on.
  bool proceed(const std::optional<ResultLine>& line);
  // A setting for the run log; empty when the settings file is missing or unreadable.
  std::string logged_setting(std::string_view key) noexcept;

  // The session comes first, so that it closes after everything that may use it.
  db::Session session_;
  std::vector<std::string> args_;
  std::filesystem::path settings_file_;
  platform::StdOutput& out_;
  settings::SettingsReader settings_;
  std::vector<std::string> result_lines_;  // every line reported, also one whose writing failed
  std::optional<std::int64_t> rows_exported_;
  std::optional<work::CommitDoubt> commit_doubt_;
  std::optional<db::DatabaseError> connection_failure_;  // why the session did not open
};

}  // namespace app
