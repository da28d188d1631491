#include "main/run.h"

#include <algorithm>
#include <utility>

#include "main/list_query.h"
#include "main/settings_check.h"
#include "platform/code_page.h"
#include "platform/console.h"
#include "platform/files.h"
#include "settings/settings_keys.h"
#include "work/order_import.h"

namespace app {

namespace {

// The name the server records for the connection.
constexpr std::string_view kApplicationName = "Quelvo";

// The value of a required key; an absent key is as unusable as an empty one (the text NIC
// must not reach the server).
std::optional<ResultLine> read_required(settings::SettingsReader& reader, std::string_view key, std::string& value,
                                        Result when_empty) {
  value = reader.find(settings::kSettingsSection, key).value_or("");
  if (value.empty()) return ResultLine{when_empty, {}};
  return std::nullopt;
}

// The key of Quelvo.ini that gives a connection value.
std::string_view key_of(db::ConnectValue value) {
  switch (value) {
    case db::ConnectValue::Driver: return settings::kKeyDriver;
    case db::ConnectValue::Server: return settings::kKeyServer;
    case db::ConnectValue::Database: return settings::kKeyDatabase;
    case db::ConnectValue::User: return settings::kKeyLogin;
    case db::ConnectValue::Password: return settings::kKeyPassword;
    case db::ConnectValue::None: break;
  }
  return {};
}

// The keys whose empty or absent value a result line reports.
constexpr std::pair<Result, std::string_view> kRequiredKeys[] = {
    {Result::ServerEmpty, settings::kKeyServer},
    {Result::DatabaseEmpty, settings::kKeyDatabase},
    {Result::LoginEmpty, settings::kKeyLogin},
    {Result::PasswordEmpty, settings::kKeyPassword},
    {Result::ModificationSeriesEmpty, settings::kKeyModificationSeries},
    {Result::UnitOfMeasureEmpty, settings::kKeyUnitOfMeasure},
    {Result::WarehouseEmpty, settings::kKeyWarehouse},
    {Result::DocumentSeriesEmpty, settings::kKeyDocumentSeries},
};

// "SQLSTATE/native: message" for each record of a failed connection; the message alone for
// a failure found before the driver was asked.
std::vector<std::string> driver_records(const db::DatabaseError& error) {
  std::vector<std::string> records;
  for (const db::DiagRecord& r : error.records())
    records.push_back(r.sqlstate + "/" + std::to_string(r.native) + ": " + r.message);
  if (records.empty()) records.emplace_back(error.what());
  return records;
}

}  // namespace

std::optional<ResultLine> read_connection_settings(settings::SettingsReader& reader,
                                                   const std::filesystem::path& settings_file,
                                                   ConnectionSettings& settings) {
  if (!platform::file_exists(settings_file)) return ResultLine{Result::SettingsFileMissing, {}};
  // In the order of kRequiredKeys, whose first six every action needs.
  std::string* values[] = {&settings.server,   &settings.database,
                           &settings.login,    &settings.password,
                           &settings.modification_series, &settings.unit_of_measure};
  for (std::size_t i = 0; i < std::size(values); ++i) {
    const auto& [when_empty, key] = kRequiredKeys[i];
    if (auto line = read_required(reader, key, *values[i], when_empty)) return line;
  }
  // Optional: a machine with several SQL Server drivers may name the one to use.
  settings.driver = reader.find(settings::kSettingsSection, settings::kKeyDriver).value_or("");
  return std::nullopt;
}

void open_session(db::Session& session, const ConnectionSettings& settings) {
  if (!settings.driver.empty()) session.set_driver(settings.driver);
  session.open({.server = settings.server,
                .database = settings.database,
                .user = settings.login,
                .password = settings.password,
                .application = std::string(kApplicationName)});
}

ResultLine open_failure_line(const db::DatabaseError& failure) {
  if (failure.kind() == db::ErrorKind::ValueRefused) {
    const std::string_view key = key_of(failure.refused_value());
    if (!key.empty()) return ResultLine{Result::SettingRefused, std::string(key) + ": ovladač ODBC v ní nepřijme znak }"};
  }
  const std::string message = failure.what();
  return connection_failure_line(db::classify_connection_failure(message, failure.kind()), message);
}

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

ResultLine import_order(db::Session& session, const Arguments& arguments, const ConnectionSettings& connection,
                        settings::SettingsReader& reader, std::optional<work::CommitDoubt>& commit_doubt) {
  work::ImportSettings import;
  import.modification_series = connection.modification_series;
  import.unit_of_measure = connection.unit_of_measure;
  if (auto line = read_required(reader, settings::kKeyWarehouse, import.warehouse, Result::WarehouseEmpty))
    return *line;
  if (auto line = read_required(reader, settings::kKeyDocumentSeries, import.document_series,
                                Result::DocumentSeriesEmpty))
    return *line;
  const work::ImportOutcome outcome =
      work::import_order(session, platform::path_from_utf8(arguments.order_file), import);
  commit_doubt = outcome.commit_doubt;
  return import_line(outcome);
}

Run::Run(std::vector<std::string> args, std::filesystem::path settings_file, platform::StdOutput& out)
    : args_(std::move(args)), settings_file_(std::move(settings_file)), out_(out), settings_(settings_file_) {
  platform::attach_console();
}

Run::~Run() { platform::detach_console(); }

void Run::report(const ResultLine& line) {
  result_lines_.push_back(render(line));
  out_.write_line(result_lines_.back());
  explain(line);
}

void Run::explain(const ResultLine& line) noexcept {
  try {
    const std::string file = platform::utf8_from_path(settings_file_);
    if (line.result == Result::SettingsFileMissing) {
      platform::write_error_line("quelvo: no settings file " + file);
      return;
    }
    for (const auto& [result, key] : kRequiredKeys) {
      if (result != line.result || settings_.find(settings::kSettingsSection, key)) continue;
      const std::vector<std::string> keys = settings_.keys_of_section(settings::kSettingsSection);
      if (keys.empty()) {
        platform::write_error_line("quelvo: " + file + " has no section [" + std::string(settings::kSettingsSection) +
                                   "] with settings");
        return;
      }
      std::string unknown;
      for (const std::string& name : keys) {
        if (name.empty() || std::ranges::find(settings::kKnownKeys, name) != settings::kKnownKeys.end()) continue;
        unknown += (unknown.empty() ? "" : ", ") + ("\"" + name + "\"");
      }
      std::string text = "quelvo: " + file + ": the key \"" + std::string(key) + "\" is missing from section [" +
                         std::string(settings::kSettingsSection) + "] (key names are case-sensitive)";
      if (!unknown.empty()) text += "; keys there that Quelvo does not know: " + unknown;
      platform::write_error_line(text);
      return;
    }
  } catch (...) {
    // The result line has said what matters.
  }
}

void Run::describe(RunRecord& record) {
  for (std::size_t i = 1; i < args_.size(); ++i)
    if (args_[i] == "-action" && i + 1 < args_.size()) record.action = args_[i + 1];
  record.server = logged_setting(settings::kKeyServer);  // none: the log says "-"
  record.result_lines = result_lines_;
  record.rows_exported = rows_exported_;
  record.commit_doubt = commit_doubt_;
  if (connection_failure_) {
    if (const db::Driver* driver = session_.driver())
      record.driver = driver->name + (driver->library.empty() ? "" : " (" + driver->library + ")");
    record.connection_failure = driver_records(*connection_failure_);
  }
}

std::filesystem::path Run::log_file() {
  try {
    const std::string name = logged_setting(settings::kKeyLog);
    if (name.empty()) return {};
    if (name.find('\0') != std::string::npos) {
      // A path ends at the first NUL: the log would go to another file than named.
      platform::write_error_line("quelvo: no run log: the Log setting holds a NUL character");
      return {};
    }
    return settings_file_.parent_path() / platform::path_from_utf8(name);
  } catch (...) {
    return {};
  }
}

std::string Run::logged_setting(std::string_view key) noexcept {
  // A missing file is looked for, not read: a failed read throws, and the first exception
  // of a process costs a run refused at the command line a good part of its time.
  if (!platform::file_exists(settings_file_)) return {};
  try {
    return settings_.find(settings::kSettingsSection, key).value_or("");
  } catch (...) {
    return {};
  }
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
  if (!proceed(stop) || !proceed(check_arguments(arguments))) return;
  if (arguments.action == Action::NewOrder &&
      !proceed(check_result_destination(out_, !logged_setting(settings::kKeyLog).empty())))
    return;
  // From here on the run may load the ODBC driver, which takes the user's locale as it
  // would in any other program.
  platform::load_user_locale();

  ConnectionSettings connection;
  if (!proceed(read_connection_settings(settings_, settings_file_, connection))) return;
  if (!proceed(check_settings(settings_, arguments.action))) return;
  // The session options travel with the action's first statement: their failure there is
  // the open's.
  try {
    open_session(session_, connection);
    if (!view_of(arguments.action).empty()) {
      const std::int64_t lines_before = out_.lines();
      const std::optional<ResultLine> line = export_list(session_, arguments, out_);
      if (!line) rows_exported_ = out_.lines() - lines_before;
      proceed(line);
    }
    if (arguments.action == Action::NewOrder)
      report(import_order(session_, arguments, connection, settings_, commit_doubt_));
  } catch (const db::SessionOpenError& e) {
    connection_failure_ = e;
    report(open_failure_line(e));
  }
}

}  // namespace app
