// The optional run log for operators: one line per run, appended to the file that the
// settings key Log names.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"
#include "work/import_result.h"

namespace app {

// What one run did, as the log tells it.
struct RunRecord {
  std::chrono::system_clock::time_point started;
  long process_id = 0;
  std::string action;                        // as on the command line; empty when none was given
  std::chrono::steady_clock::duration duration{};
  std::string server;                        // the Server setting; empty when not read
  std::vector<std::string> result_lines;     // as written (or as they should have been)
  std::optional<std::int64_t> rows_exported; // a list action that got to its rows
  std::string output_failure;                // not empty: standard output failed, and why
  std::string failure;                       // what failed, in the words standard error gave
  // A line written while the run goes on (a commit in doubt, before it is looked into), or
  // for a run stopped from outside: what it was doing.
  std::string progress;
  std::string stopped;
  // A connection that failed: the driver tried ("FreeTDS (libtdsodbc.so)"; empty when none
  // was found) and what it reported, each record "SQLSTATE/native: message".
  std::string driver;
  std::vector<std::string> connection_failure;
  // The drivers of the default order passed over for `driver`, each with why it did not load.
  std::vector<std::string> drivers_passed_over;
  // What the connection got: "none", "login" (the login alone encrypted), "all"; empty when
  // not known. And its certificate: "verified", "unverified" (taken without verification),
  // empty when no certificate was asked for.
  std::string encryption;
  std::string certificate;
  std::optional<work::CommitDoubt> commit_doubt;  // the import's commit lost its reply
};

// No line of the log is longer; a longer one is cut and ends with kRunLogCutMark.
inline constexpr std::size_t kMaxRunLogLineBytes = 4096;
inline constexpr std::string_view kRunLogCutMark = " [cut]";

// One line without its line end, e.g.
// 2026-12-12T21:20:05.123Z pid=4711 version=1.0.0 action=clients time=0.153s server=erp-sql\ERP rows=42
// The fields are separated by one blank, free texts quoted ("\"" and "\\" escaped); the
// result lines, which may contain blanks, come last, joined by " | ". A failure adds
// failure="<what standard error said>" before the driver's records. A commit in doubt
// adds, before them, commit-in-doubt="<why the reply was lost>" and checked=committed,
// checked=not-committed, or checked=unknown check-failed="<why>". What the connection got
// comes as encryption=none|login|all and certificate=verified|unverified. A driver taken
// after others that did not load comes as driver="..." passed-over="<each, with why>". A
// line of a run that goes on has progress="<what it now does>"; one of a stopped run
// stopped="<how and doing what>".
std::string run_log_line(const RunRecord& record);

// The run log of one process: opened once, before the run connects, and written a whole line
// at a time. Thread-safe: a stop request, taken on a thread of its own, and the run's own
// last line never both come; progress lines may come before either.
class RunLog {
 public:
  // Opens `file` for appending (platform::AppendFile: never waiting, following no link);
  // an empty path: no log. A file that cannot be opened leaves no log, and standard error
  // says so at once. `run`: what every line of this run tells (its start, process, action,
  // server).
  void open(const std::filesystem::path& file, const RunRecord& run) noexcept;
  bool is_open() const;
  // The run's last line, of `record` (its duration since the start). Nothing when the run
  // was stopped.
  void write_last(RunRecord record) noexcept;
  // A line of the run so far, saying what it now does.
  void write_progress(std::string progress) noexcept;
  // The run was stopped by `request` (SIGTERM, Ctrl+C...) while doing `activity` (empty:
  // nothing in particular): standard error and the log say so, once; nothing is written
  // after it.
  void write_stopped(std::string_view request, const std::string& activity) noexcept;

 private:
  // `record`'s line, with its duration until now. Under mutex_.
  void append(RunRecord record) noexcept;

  mutable std::mutex mutex_;
  std::unique_ptr<platform::AppendFile> file_;  // guarded by mutex_
  RunRecord run_;                               // guarded by mutex_
  std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
  bool ended_ = false;  // guarded by mutex_: the last line, or the stop's, is written
};

}  // namespace app
