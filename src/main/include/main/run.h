// One run of the program: arguments, settings, session, then the one action.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/session.h"
#include "main/action_steps.h"
#include "main/result_lines.h"
#include "main/run_log.h"
#include "platform/std_output.h"
#include "settings/settings_reader.h"
#include "work/import_result.h"

namespace app {

// One run, for the length of one process: the steps in order, each result line written.
class Run {
 public:
  // `args` as main received them (index 0 is the program); the settings from `settings`,
  // which must outlive the run; result lines go to `out`. Attaches the console.
  // The run log `log` is open when the settings name one that can be written.
  Run(std::vector<std::string> args, settings::SettingsReader& settings, platform::StdOutput& out, RunLog& log);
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
  // Writes a step's line, if any, and its words.
  void report(const StepEnd& end);

  // What the run did, for the run log: the action asked for, the result lines, the rows
  // exported, a commit in doubt, the driver's words on a failed connection. Never throws.
  void describe(RunRecord& record) const;
  // What the connection got, for the run log: asks the server once more when the settings
  // leave the encryption to it (the driver does not tell), so that only a logged run pays
  // for the look. Never throws.
  void describe_encryption(RunRecord& record) const;

 private:
  // Tells the operator, on standard error and in the run log, what a failure was (a failure's
  // words, failure_words.h); nothing for empty words.
  void explain(const std::string& words) noexcept;
  // Writes the "commit in doubt" line to the run log before the order is looked for.
  work::ImportObserver doubt_told();
  // Writes `line` when there is one; true when the run goes on.
  bool proceed(const std::optional<ResultLine>& line);

  // The session comes first, so that it closes after everything that may use it.
  db::Session session_;
  std::vector<std::string> args_;
  settings::SettingsReader& settings_;
  platform::StdOutput& out_;
  RunLog& log_;
  std::vector<std::string> result_lines_;  // every line reported, also one whose writing failed
  std::optional<std::int64_t> rows_exported_;
  std::optional<work::CommitDoubt> commit_doubt_;
  std::optional<db::DatabaseError> connection_failure_;  // why the session did not open
  std::string failure_words_;                            // what standard error said the failure was
  db::EncryptionChoice encryption_;                      // what the settings asked for
};

}  // namespace app
