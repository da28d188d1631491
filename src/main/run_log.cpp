#include "main/run_log.h"

#include <cstdio>

#include "main/version.h"
#include "platform/files.h"
#include "platform/std_output.h"

namespace app {
namespace {

std::string utc_time(std::chrono::system_clock::time_point t) {
  using namespace std::chrono;
  const auto ms = floor<milliseconds>(t);
  const auto day = floor<days>(ms);
  const year_month_day date(day);
  const hh_mm_ss time(ms - day);
  char text[80];
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                static_cast<int>(time.seconds().count()), static_cast<int>(time.subseconds().count()));
  return text;
}

std::string seconds_text(std::chrono::steady_clock::duration d) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
  char text[32];
  std::snprintf(text, sizeof text, "%lld.%03llds", static_cast<long long>(ms / 1000), static_cast<long long>(ms % 1000));
  return text;
}

// `text` in double quotes, readable on one line.
std::string quoted_text(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += static_cast<unsigned char>(c) < ' ' ? ' ' : c;
  }
  return out + "\"";
}

// `line` within kMaxRunLogLineBytes, cut before a UTF-8 character and marked.
void bound(std::string& line) {
  if (line.size() <= kMaxRunLogLineBytes) return;
  std::size_t end = kMaxRunLogLineBytes - kRunLogCutMark.size();
  while (end > 0 && (static_cast<unsigned char>(line[end]) & 0xC0) == 0x80) --end;
  line.resize(end);
  line += kRunLogCutMark;
}

std::string commit_doubt_fields(const work::CommitDoubt& doubt) {
  std::string fields = " commit-in-doubt=" + quoted_text(doubt.lost) + " checked=";
  switch (doubt.finding) {
    case work::CommitDoubt::Finding::Committed: return fields + "committed";
    case work::CommitDoubt::Finding::NotCommitted: return fields + "not-committed";
    case work::CommitDoubt::Finding::Unknown: break;
  }
  return fields + "unknown check-failed=" + quoted_text(doubt.check_failure);
}

// The items of a field that holds several, each one's own text.
std::string joined(const std::vector<std::string>& items) {
  std::string text;
  for (const std::string& item : items) text += (text.empty() ? "" : "; ") + item;
  return text;
}

}  // namespace

std::string run_log_line(const RunRecord& r) {
  std::string line = utc_time(r.started) + " pid=" + std::to_string(r.process_id) + " version=" +
                     std::string(quelvo_version()) + " action=" + (r.action.empty() ? "-" : r.action) +
                     " time=" + seconds_text(r.duration) + " server=" + (r.server.empty() ? "-" : r.server);
  if (r.rows_exported) line += " rows=" + std::to_string(*r.rows_exported);
  if (!r.output_failure.empty()) line += " output-failed=" + quoted_text(r.output_failure);
  if (!r.failure.empty()) line += " failure=" + quoted_text(r.failure);
  if (!r.progress.empty()) line += " progress=" + quoted_text(r.progress);
  if (!r.stopped.empty()) line += " stopped=" + quoted_text(r.stopped);
  if (!r.driver.empty()) line += " driver=" + quoted_text(r.driver);
  if (!r.drivers_passed_over.empty()) line += " passed-over=" + quoted_text(joined(r.drivers_passed_over));
  if (!r.connection_failure.empty()) line += " driver-said=" + quoted_text(joined(r.connection_failure));
  if (!r.encryption.empty()) line += " encryption=" + r.encryption;
  if (!r.certificate.empty()) line += " certificate=" + r.certificate;
  if (r.commit_doubt) line += commit_doubt_fields(*r.commit_doubt);
  for (std::size_t i = 0; i < r.result_lines.size(); ++i) line += (i == 0 ? " " : " | ") + r.result_lines[i];
  bound(line);
  return line;
}

void RunLog::open(const std::filesystem::path& file, const RunRecord& run) noexcept {
  const std::lock_guard lock(mutex_);
  run_ = run;
  if (file.empty()) return;
  try {
    file_ = std::make_unique<platform::AppendFile>(file);
  } catch (const std::exception& e) {
    // The run goes on; the operator learns at once why its log has no line of it.
    platform::write_error_line(std::string("quelvo: run log not written: ") + e.what());
  }
}

bool RunLog::is_open() const {
  const std::lock_guard lock(mutex_);
  return file_ != nullptr;
}

void RunLog::write_last(RunRecord record) noexcept {
  const std::lock_guard lock(mutex_);
  if (ended_) return;
  ended_ = true;
  append(std::move(record));
}

void RunLog::write_progress(std::string progress) noexcept {
  const std::lock_guard lock(mutex_);
  if (ended_) return;
  RunRecord record = run_;
  record.progress = std::move(progress);
  append(std::move(record));
}

void RunLog::write_stopped(std::string_view request, const std::string& activity) noexcept {
  const std::lock_guard lock(mutex_);
  if (ended_) return;
  ended_ = true;
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started_);
  RunRecord record = run_;
  record.stopped = std::string(request) + (activity.empty() ? " after " + std::to_string(seconds.count()) + " s"
                                                            : " while " + activity);
  platform::write_error_line("quelvo: stopped by " + record.stopped);
  append(std::move(record));
}

void RunLog::append(RunRecord record) noexcept {
  if (!file_) return;
  record.duration = std::chrono::steady_clock::now() - started_;
  try {
    file_->append(run_log_line(record) + "\n");
  } catch (const std::exception& e) {
    platform::write_error_line(std::string("quelvo: run log not written: ") + e.what());
  }
}

}  // namespace app
