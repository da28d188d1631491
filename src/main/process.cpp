#include "main/process.h"

#include <chrono>
#include <exception>
#include <filesystem>
#include <memory>
#include <utility>

#include "main/run.h"
#include "main/run_settings.h"
#include "main/settings_keys.h"
#include "main/usage.h"
#include "main/version.h"
#include "platform/bounded_call.h"
#include "platform/code_page.h"
#include "platform/files.h"
#include "platform/stop_request.h"
#include "platform/threads.h"
#include "settings/settings_file.h"

namespace app {
namespace {

// `quelvo --version` and `quelvo --help`: their lines, nothing else read or written.
int print_lines(const std::vector<std::string>& lines) {
  platform::init_locale();
  platform::ignore_broken_pipe();
  platform::StdOutput& out = platform::standard_output();
  try {
    for (const std::string& line : lines) out.write_line(line);
    out.flush();
  } catch (const std::exception&) {
  }
  return 0;
}

// The caller reads nothing when standard output fails; an order already in the ERP must
// still be found, so its identifiers go to standard error (and the run log).
void tell_lost_output(const RunRecord& record) {
  std::string text = "quelvo: ";
  const bool imported = action_from_name(record.action) == Action::NewOrder && !record.result_lines.empty() &&
                        record.result_lines.back().rfind("OK;", 0) == 0;
  if (imported) {
    text += "the order was imported, but its result line could not be written (" + record.output_failure + "): " +
            record.result_lines.back();
  } else {
    text += "standard output could not be written (" + record.output_failure + ")";
    for (std::size_t i = 0; i < record.result_lines.size(); ++i)
      text += (i == 0 ? "; the result was: " : " | ") + record.result_lines[i];
  }
  platform::write_error_line(text);
}

// Hands the lines to the system; a failure is kept for the run log and told on standard error.
void flush_output(platform::StdOutput& out, RunRecord& record) {
  try {
    out.flush();
  } catch (const std::exception& e) {
    record.output_failure = e.what();
    tell_lost_output(record);
  }
}

// Runs the steps; a failure that no step reported still gets its line.
void execute(Run& run) {
  try {
    run.execute();
  } catch (const std::exception& e) {
    // A failure no step reported must not look like an empty, successful export.
    if (!run.reported()) run.report({Result::OtherError, e.what()});
  } catch (...) {
    if (!run.reported()) run.report({Result::OtherError, "Unknown error"});
  }
}

// The run log's file; empty when the settings name none or cannot be read, or name one that
// cannot be a path (said on standard error). Never throws.
std::filesystem::path run_log_file(settings::SettingsReader& reader) noexcept {
  try {
    const std::string name = setting_or_empty(reader, kKeyLog);
    if (name.empty()) return {};
    if (name.find('\0') != std::string::npos) {
      // A path ends at the first NUL: the log would go to another file than named.
      platform::write_error_line("quelvo: no run log: the Log setting holds a NUL character");
      return {};
    }
    return reader.file().parent_path() / platform::path_from_utf8(name);
  } catch (...) {
    return {};
  }
}

// The action as the command line names it, for the run log from the start.
std::string action_named(const std::vector<std::string>& args) {
  std::string action;
  for (std::size_t i = 1; i + 1 < args.size(); ++i)
    if (args[i] == "-action") action = args[i + 1];
  return action;
}

}  // namespace

int run_program(std::vector<std::string> args) {
  if (args.size() == 2 && args[1] == "--version") return print_lines({"Quelvo " + std::string(quelvo_version())});
  if (args.size() == 2 && args[1] == "--help")
    return print_lines(usage_lines(platform::program_folder() / settings::kSettingsFileName));
  RunRecord record;
  record.started = std::chrono::system_clock::now();
  record.process_id = platform::process_id();
  record.action = action_named(args);

  platform::hold_missing_standard_streams();
  platform::init_locale();
  platform::ignore_broken_pipe();
  // Before any thread starts (the signals a stop request comes by are blocked in every
  // thread), and kept alive by the handler, which may run until the process ends.
  const auto log = std::make_shared<RunLog>();
  platform::on_stop_request(
      [log](std::string_view request) { log->write_stopped(request, platform::current_activity()); });
  platform::StdOutput& out = platform::standard_output();
  try {
    settings::SettingsReader reader(platform::program_folder() / settings::kSettingsFileName);
    record.server = setting_or_empty(reader, kKeyServer);  // none: the log says "-"
    // Opened before anything is sent: an import whose result could be written nowhere is
    // not made (check_result_destination).
    log->open(run_log_file(reader), record);
    Run run(std::move(args), reader, out, *log);
    execute(run);
    run.describe(record);
    flush_output(out, record);  // every line out before ~Run detaches the console
    if (log->is_open()) {
      run.describe_encryption(record);
      log->write_last(record);
    }
  } catch (const std::exception& e) {
    // The run could not even be set up, or its report failed.
    record.result_lines.push_back(render({Result::OtherError, e.what()}));
    try {
      out.write_line(record.result_lines.back());
    } catch (...) {
    }
  }
  flush_output(out, record);
  // A driver's call that was given up on may still run inside its library, whose exit
  // handlers must not pull its state away (platform::finish_by).
  if (platform::calls_left_running() > 0) platform::end_process_now(0);
  return 0;
}

}  // namespace app
