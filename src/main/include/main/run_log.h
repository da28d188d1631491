// The optional run log for operators: one line per run, appended to the file that the
// settings key Log names.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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
  // A connection that failed: the driver tried ("FreeTDS (libtdsodbc.so)"; empty when none
  // was found) and what it reported, each record "SQLSTATE/native: message".
  std::string driver;
  std::vector<std::string> connection_failure;
  std::string why;  // what the operator can change about a failed connection, when it is known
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
// result lines, which may contain blanks, come last, joined by " | ". A commit in doubt
// adds, before them, commit-in-doubt="<why the reply was lost>" and checked=committed,
// checked=not-committed, or checked=unknown check-failed="<why>". What the connection got
// comes as encryption=none|login|all and certificate=verified|unverified; a failure whose
// remedy is known adds why="<what to change>".
std::string run_log_line(const RunRecord& record);

// Appends `line` and a line end to `file` in one write, so that runs at the same time do
// not mix their lines. Throws platform::FileError naming the file and the reason.
void append_run_log(const std::filesystem::path& file, std::string_view line);

}  // namespace app
