// The store shared by all sessions: one SQLite database and the catalog, guarded by the
// store's locks (locks.h) together with the transactions and application locks.
#pragma once

#include <atomic>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/store/catalog.h"
#include "engine/engine.h"
#include "engine/run/permissions.h"
#include "engine/store/locks.h"
#include "engine/store/sqlite_db.h"
#include "sync/mutex.h"

namespace erpsim {

class Databases;

// One database: its SQLite store and catalog, and the sessions open on it.
class StoreImpl : public Store {
 public:
  explicit StoreImpl(const StoreOptions& options);
  std::unique_ptr<Session> open_session(const LoginInfo& login) override;
  std::string database_name() const override { return name_; }
  const std::string& refused_option() const { return refused_option_; }
  // What the login may not do (--deny); set once the schema scripts have run, which the
  // owner of the database runs.
  Permissions permissions;

  // Guards `db` and `catalog` (StoreLocks::enter): held for one statement at a time, never
  // while waiting for a lock.
  StoreLocks locks;
  SqliteDb db;
  Catalog catalog;
  // The server's databases this one belongs to (for CREATE/DROP DATABASE); may be null.
  Databases* databases = nullptr;
  std::atomic<int> open_sessions{0};
  // Numbers the transactions of all sessions: the descriptor clients see (ENVCHANGE).
  std::atomic<std::uint64_t> transactions_begun{0};

 private:
  std::string name_;
  std::string refused_option_;
  std::atomic<int> next_session_{1};
};

// The server's databases: the one built from the schema script at start and the empty ones
// clients create. A login opens its session on the database it names.
class Databases : public Store {
 public:
  explicit Databases(std::unique_ptr<StoreImpl> main);
  std::unique_ptr<Session> open_session(const LoginInfo& login) override;
  std::string database_name() const override { return main_name_; }
  std::optional<std::string> find_database(const std::string& name) const override;
  // Throw SqlError as SQL Server does: 1801 for a name taken, 3701 for none, 3702 for a
  // database with sessions open on it.
  void create(const std::string& name);
  void drop(const std::string& name, bool if_exists);

 private:
  // Connections log in, create and drop databases at the same time.
  mutable Mutex mutex_;
  const std::string main_name_;
  std::map<std::string, std::unique_ptr<StoreImpl>> stores_ GUARDED_BY(mutex_);  // by lower-case name
};

// Splits a script into batches at lines that hold only GO (any case, blanks around).
std::vector<std::string> split_script(std::string_view script);

// Runs a script batch by batch on a session of its own; the first error (severity > 10)
// throws std::runtime_error naming `what`, the batch number and the error.
void run_script(Store& store, std::string_view script, const std::string& what);

}  // namespace erpsim
