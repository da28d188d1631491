// The store: one SQLite database with the ERP schema installed, shared by all sessions.

#include <filesystem>
#include <stdexcept>

#include "engine/run/session.h"
#include "engine/run/store_impl.h"

#include "erp/scripts.h"

namespace erpsim {

StoreImpl::StoreImpl(const StoreOptions& options)
    : db(open_database(options.db_file)), name_(options.database_name), refused_option_(options.refused_option) {}

std::unique_ptr<Session> StoreImpl::open_session(const LoginInfo& login) {
  return std::make_unique<SqlSession>(*this, next_session_++, login);
}

Databases::Databases(std::unique_ptr<StoreImpl> main) : main_name_(main->database_name()) {
  main->databases = this;
  stores_[lower(main_name_)] = std::move(main);
}

std::unique_ptr<Session> Databases::open_session(const LoginInfo& login) {
  MutexLock lock(mutex_);
  auto it = stores_.find(lower(login.database.empty() ? main_name_ : login.database));
  if (it == stores_.end()) throw std::runtime_error("no database " + login.database);
  return it->second->open_session(login);
}

std::optional<std::string> Databases::find_database(const std::string& name) const {
  MutexLock lock(mutex_);
  auto it = stores_.find(lower(name));
  if (it == stores_.end()) return std::nullopt;
  return it->second->database_name();
}

void Databases::create(const std::string& name) {
  MutexLock lock(mutex_);
  if (stores_.count(lower(name)))
    throw SqlError(1801, "Database '" + name + "' already exists. Choose a different database name.");
  StoreOptions options;
  options.database_name = name;
  options.refused_option = stores_.at(lower(main_name_))->refused_option();
  auto store = std::make_unique<StoreImpl>(options);
  store->databases = this;
  stores_[lower(name)] = std::move(store);
}

void Databases::drop(const std::string& name, bool if_exists) {
  MutexLock lock(mutex_);
  auto it = stores_.find(lower(name));
  if (it == stores_.end()) {
    if (if_exists) return;
    throw SqlError(3701, "Cannot drop the database '" + name + "', because it does not exist or you do not have permission.", 11);
  }
  if (it->second->open_sessions > 0 || it->second->database_name() == main_name_)
    throw SqlError(3702, "Cannot drop database \"" + name + "\" because it is currently in use.");
  stores_.erase(it);
}

std::vector<std::string> split_script(std::string_view script) {
  std::vector<std::string> batches;
  std::string piece;
  std::size_t pos = 0;
  while (pos < script.size()) {
    std::size_t end = script.find_first_of("\r\n", pos);
    if (end == std::string_view::npos) end = script.size();
    std::string_view line = script.substr(pos, end - pos);
    const bool crlf = end + 1 < script.size() && script[end] == '\r' && script[end + 1] == '\n';
    const std::size_t next = end + (crlf ? 2 : 1);
    std::string_view t = line;
    while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
    while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.remove_suffix(1);
    if (t.size() == 2 && (t[0] == 'G' || t[0] == 'g') && (t[1] == 'O' || t[1] == 'o')) {
      if (piece.find_first_not_of(" \t\r\n") != std::string::npos) batches.push_back(piece);
      piece.clear();
    } else {
      piece.append(line);
      piece += "\r\n";
    }
    pos = next;
  }
  if (piece.find_first_not_of(" \t\r\n") != std::string::npos) batches.push_back(piece);
  return batches;
}

namespace {

// Collects the first error of a setup batch; rows are dropped.
class SetupSink : public ResultSink {
 public:
  void begin_rows(const std::vector<ColumnInfo>&) override {}
  void row(std::span<const ValueView>) override {}
  void statement_done(std::optional<std::int64_t>, bool, StatementKind) override {}
  void procedure_done(int) override {}
  void message(const ServerMessage& m) override {
    if (m.severity > 10 && error.empty())
      error = std::string("error ") + std::to_string(m.number) + std::string(" at line ") + std::to_string(m.line) + ": " + m.text;
  }
  bool cancelled() const override { return false; }
  std::string error;
};

}  // namespace

void run_script(Store& store, std::string_view script, const std::string& what) {
  auto session = store.open_session(LoginInfo{"erpsim", store.database_name(), "erpsim setup", "localhost"});
  const auto batches = split_script(script);
  for (std::size_t i = 0; i < batches.size(); ++i) {
    SetupSink sink;
    session->execute_batch(batches[i], sink);
    if (!sink.error.empty())
      throw std::runtime_error(what + std::string(" batch ") + std::to_string(i + 1) + " failed: " + sink.error);
  }
}

std::unique_ptr<Store> open_store(const StoreOptions& options) {
  // The T-SQL types, procedures and defaults live in memory and are rebuilt from the schema
  // script at every start, so a file that already holds tables cannot be taken over.
  std::error_code ec;
  if (!options.db_file.empty() && std::filesystem::file_size(options.db_file, ec) > 0 && !ec)
    throw std::runtime_error("the store file " + options.db_file +
                             " already holds a database; erpsim builds its store afresh at every start and needs a "
                             "new or empty file");
  auto store = std::make_unique<StoreImpl>(options);
  run_script(*store, erp_schema_script(), "schema script");
  if (options.demo_data) run_script(*store, erp_demo_script(), "demo script");
  for (const std::string& denial : options.denied_permissions) store->permissions.deny(parse_denial(denial));
  return std::make_unique<Databases>(std::move(store));
}

}  // namespace erpsim
