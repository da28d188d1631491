#include "main/run.h"

#include <chrono>
#include <filesystem>
#include <utility>

#include "main/action_steps.h"
#include "main/arguments.h"
#include "main/encryption_words.h"
#include "main/failure_words.h"
#include "main/run_settings.h"
#include "main/settings_keys.h"
#include "main/setup_check.h"
#include "platform/code_page.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/std_output.h"
#include "platform/stop_request.h"

namespace app {
namespace {

// The name the server records for the connection.
constexpr std::string_view kApplicationName = "Quelvo";

// Opens `session` with the settings. Throws db::SessionOpenError when it cannot.
void open_session(db::Session& session, const RunSettings& settings) {
  if (!settings.driver.empty()) session.set_driver(settings.driver);
  session.set_time_limits(settings.limits);
  db::ConnectParams params = settings.connection;
  params.application = kApplicationName;
  const platform::Activity connecting("connecting to " + settings.connection.server.text());
  session.open(params);
}

// What the words of a failure take from the settings.
FailureContext failure_context(const RunSettings& settings) {
  const int lock_ms = settings.limits.lock_timeout_ms;
  return {settings.connection.user, settings.connection.database, nullptr, settings.limits.reply_seconds,
          lock_ms < 0 ? -1 : lock_ms / 1000, settings.connection.encryption};
}

// "SQLSTATE/native: message" for each record of a failed connection; the message alone for
// a failure found before the driver was asked.
std::vector<std::string> driver_records(const db::DatabaseError& error) {
  std::vector<std::string> records;
  for (const db::DiagRecord& r : error.records())
    records.push_back(r.sqlstate + "/" + std::to_string(r.native) + ": " + r.message);
  if (records.empty()) records.emplace_back(error.what());
  return records;
}

// Code 2 names no file: the caller may have meant another folder than the one the name was
// taken from.
std::string missing_document_words(const std::string& order_file) {
  std::string file = order_file;
  try {
    file = platform::utf8_from_path(std::filesystem::absolute(platform::path_from_utf8(order_file)));
  } catch (const std::exception&) {
    // The name as given says enough.
  }
  return "no order document " + file + ": check the path given with -file";
}

// A -t in milliseconds lists nothing, as the rows changed after a time so far ahead are none;
// the run goes on as asked, but not without a word.
void warn_of_a_far_time(const Arguments& arguments) {
  if (time_filter(arguments.action) == TimeFilter::Never) return;
  using namespace std::chrono;
  const auto in_a_year = duration_cast<seconds>((system_clock::now() + days(366)).time_since_epoch()).count();
  if (arguments.since <= in_a_year) return;
  platform::write_error_line("quelvo: -t " + std::to_string(arguments.since) +
                             " is more than a year in the future, so no row has changed after it: -t counts seconds "
                             "since 1970-01-01 00:00:00 UTC, not milliseconds");
}

// The settings' letters beyond ASCII are read as a file without a byte-order mark is, which
// the editor that saved it as UTF-8 may not have meant: a password then fails as a wrong one.
void warn_of_utf8_read_otherwise(const settings::SettingsReader& reader) {
  if (!reader.utf8_read_in_another_charset()) return;
  platform::write_error_line("quelvo: " + platform::utf8_from_path(reader.file()) +
                             " is saved as UTF-8 without a byte-order mark, and was read in this system's code page (" +
                             platform::locale_charset() + ") as such a file is: its letters beyond ASCII are not as "
                             "written. Save it as UTF-8 with a byte-order mark (\"UTF-8 with BOM\"), or in the code page");
}

}  // namespace

Run::Run(std::vector<std::string> args, settings::SettingsReader& settings, platform::StdOutput& out, RunLog& log)
    : args_(std::move(args)), settings_(settings), out_(out), log_(log) {
  platform::attach_console();
}

Run::~Run() { platform::detach_console(); }

void Run::report(const ResultLine& line) {
  result_lines_.push_back(render(line));
  out_.write_line(result_lines_.back());
  explain_settings_line(settings_, line);
}

void Run::report(const StepEnd& end) {
  if (end.line) report(*end.line);
  explain(end.words);
}

void Run::explain(const std::string& words) noexcept {
  if (words.empty()) return;
  failure_words_ = words;
  platform::write_error_line("quelvo: " + words);
}

void Run::describe(RunRecord& record) const {
  for (std::size_t i = 1; i < args_.size(); ++i)
    if (args_[i] == "-action" && i + 1 < args_.size()) record.action = args_[i + 1];
  record.result_lines = result_lines_;
  record.failure = failure_words_;
  record.rows_exported = rows_exported_;
  record.commit_doubt = commit_doubt_;
  // The driver when it failed, or when another was taken for one of the default order that
  // does not load: the operator learns which one ran, and why not the first.
  const db::Driver* driver = session_.driver();
  if (driver && (connection_failure_ || !driver->passed_over.empty())) {
    record.driver = driver->label();
    record.drivers_passed_over = driver->passed_over;
  }
  if (connection_failure_) record.connection_failure = driver_records(*connection_failure_);
}

void Run::describe_encryption(RunRecord& record) const {
  try {
    ConnectionProtection got = connection_protection(session_, encryption_);
    if (got.encryption) record.encryption = protection_words(*got.encryption);
    record.certificate = std::move(got.certificate);
  } catch (...) {
    // The log goes without it.
  }
}

work::ImportObserver Run::doubt_told() {
  // A run killed while it looks into the doubt leaves this line.
  return {[this](const std::string& lost) {
    log_.write_progress("commit in doubt (" + lost + "): looking on a new connection whether the order was committed");
  }};
}

bool Run::proceed(const std::optional<ResultLine>& line) {
  if (line) report(*line);
  return !line;
}

void Run::execute() {
  Arguments arguments;
  std::vector<ResultLine> notes;
  const std::optional<ResultLine> stop = read_arguments(args_, arguments, notes);
  for (const ResultLine& note : notes) report(note);
  if (!proceed(stop)) {
    if (stop->result == Result::XmlFileMissing) explain(missing_document_words(arguments.order_file));
    return;
  }
  if (!proceed(check_arguments(arguments))) return;
  warn_of_a_far_time(arguments);
  if (arguments.action == Action::NewOrder && !proceed(check_result_destination(out_, log_.is_open()))) return;
  // From here on the run may load the ODBC driver, which takes the user's locale as it
  // would in any other program.
  platform::load_user_locale();

  warn_of_utf8_read_otherwise(settings_);
  RunSettings settings;
  const Report report_line = [this](const ResultLine& line) { report(line); };
  if (arguments.action == Action::Check) {
    if (!check_settings(settings_, settings, report_line)) return;
  } else if (!proceed(read_run_settings(settings_, arguments.action, settings))) {
    return;
  }
  encryption_ = settings.connection.encryption;
  FailureContext context = failure_context(settings);
  // The session options travel with the action's first statement: their failure there is
  // the open's.
  try {
    open_session(session_, settings);
    if (arguments.action == Action::Check) check_server(session_, encryption_, report_line);
    if (!view_of(arguments.action).empty()) {
      const std::int64_t lines_before = out_.lines();
      const StepEnd end = export_list(session_, arguments, out_, context);
      if (!end.line) rows_exported_ = out_.lines() - lines_before;
      report(end);
    }
    if (takes_order_file(arguments.action))
      report(import_order(session_, arguments, settings_, settings.import, commit_doubt_, context, doubt_told()));
  } catch (const db::SessionOpenError& e) {
    connection_failure_ = e;
    report(connection_failure_line(e));
    context.driver = session_.driver();
    explain(failure_words(e, context));
  }
}

}  // namespace app
