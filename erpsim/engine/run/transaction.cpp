// A session's transaction over the shared SQLite database, and SQL Server's transaction errors.

#include "engine/run/transaction.h"

namespace erpsim {

namespace {

// The identity counters of one schema's tables (SQLite's sqlite_sequence, which exists once
// a table with an identity column does), by table.
using IdentityCounters = std::vector<std::pair<std::string, std::int64_t>>;

IdentityCounters identity_counters(sqlite3* db, const std::string& schema) {
  IdentityCounters counters;
  try {
    SqliteStmt st = prepare(db, "SELECT name, seq FROM " + schema + ".sqlite_sequence", {});
    while (sqlite3_step(st.get()) == SQLITE_ROW)
      counters.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st.get(), 0)),
                            sqlite3_column_int64(st.get(), 1));
  } catch (const SqlError&) {
    // No table of the schema has an identity column.
  }
  return counters;
}

// Puts back the counters as they stood before a rollback, for the tables the rollback left.
void restore_identity_counters(sqlite3* db, const std::string& schema, const IdentityCounters& counters) {
  for (const auto& [table, seq] : counters) {
    try {
      run(db, "UPDATE " + schema + ".sqlite_sequence SET seq = ?2 WHERE name = ?1 AND seq < ?2", {table, seq});
      run(db, "INSERT INTO " + schema + ".sqlite_sequence(name, seq) SELECT ?1, ?2 WHERE NOT EXISTS (SELECT 1 FROM " +
                  schema + ".sqlite_sequence WHERE name = ?1) AND EXISTS (SELECT 1 FROM " + schema +
                  ".sqlite_master WHERE type = 'table' AND name = ?1)",
          {table, seq});
    } catch (const SqlError&) {
      // A counter that cannot be put back only makes a value handed out again, as before.
    }
  }
}

// Runs a rollback (of the transaction or to a savepoint) that leaves the identity counters
// as they stood. SQL Server hands out identity values outside every transaction: a value
// taken by an insert that is rolled back is never handed out again (a client may look for a
// row by the ID it was told). SQLite's counters are part of the transaction.
void run_keeping_identity_counters(sqlite3* db, const std::string& rollback) {
  const char* const schemas[] = {"main", "temp"};
  std::vector<IdentityCounters> counters;
  for (const char* schema : schemas) counters.push_back(identity_counters(db, schema));
  run(db, rollback);
  for (std::size_t i = 0; i < counters.size(); ++i) restore_identity_counters(db, schemas[i], counters[i]);
}

}  // namespace

SqlError uncommittable_error() {
  return SqlError(3930,
                  "The current transaction cannot be committed and cannot support operations that write to the log "
                  "file. Roll back the transaction.",
                  16, 1);
}

SqlError uncommittable_at_end_error() {
  return SqlError(3998, "Uncommittable transaction is detected at the end of the batch. The transaction is rolled back.",
                  16, 1);
}

SqlError cannot_roll_back_to_savepoint_error() {
  return SqlError(3931,
                  "The current transaction cannot be committed and cannot be rolled back to a savepoint. Roll back "
                  "the entire transaction.",
                  16, 1);
}

SqlError trancount_mismatch_error(int before, int after) {
  return SqlError(266,
                  "Transaction count after EXECUTE indicates a mismatching number of BEGIN and COMMIT statements. "
                  "Previous count = " +
                      std::to_string(before) + ", current count = " + std::to_string(after) + ".",
                  16, 2);
}

SessionTransaction::SessionTransaction(StoreImpl& store, int session,
                                       std::map<std::string, std::shared_ptr<TableMeta>>& temp_tables)
    : store_(store), session_(session), temp_tables_(temp_tables) {}

void SessionTransaction::begin() {
  if (count_ > 0) {
    ++count_;
    return;
  }
  count_ = 1;
  doomed_ = false;
  descriptor_ = ++store_.transactions_begun;
  if (listener_) listener_(TransactionEvent::Began, descriptor_);
}

void SessionTransaction::activate() {
  if (count_ == 0 || active_) return;
  CatalogSnapshot snap = capture();
  run(store_.db.get(), "BEGIN");
  snapshot_ = std::move(snap);
  store_.locks.hold_store(session_);
  active_ = true;
}

SessionTransaction::CatalogSnapshot SessionTransaction::capture() const {
  CatalogSnapshot snap{store_.catalog.objects, store_.catalog.procs, temp_tables_, {}};
  for (const auto* tables : {&store_.catalog.objects, &temp_tables_})
    for (const auto& [name, t] : *tables) snap.tables.emplace_back(t, *t);
  return snap;
}

void SessionTransaction::restore(CatalogSnapshot&& snapshot) {
  for (auto& [table, content] : snapshot.tables) *table = std::move(content);
  store_.catalog.objects = std::move(snapshot.objects);
  store_.catalog.procs = std::move(snapshot.procs);
  temp_tables_ = std::move(snapshot.temp_tables);
}

void SessionTransaction::ended(TransactionEvent event) noexcept {
  savepoints_.clear();
  if (!listener_) return;
  try {
    listener_(event, descriptor_);
  } catch (...) {
    // Telling the client is best effort; the transaction has ended all the same.
  }
}

void SessionTransaction::save(const std::string& name) {
  if (count_ == 0) throw SqlError(628, "Cannot issue SAVE TRANSACTION when there is no active transaction.", 16, 1);
  if (doomed_) throw cannot_roll_back_to_savepoint_error();
  auto lock = store_.locks.enter_unchecked();
  run(store_.db.get(), "SAVEPOINT erpsim_" + std::to_string(savepoints_.size()));
  savepoints_.push_back(Savepoint{name, capture()});
}

bool SessionTransaction::rollback_to(const std::string& name) {
  std::size_t i = savepoints_.size();
  while (i > 0 && savepoints_[i - 1].name != name) --i;
  if (i == 0) return false;
  if (doomed_) throw cannot_roll_back_to_savepoint_error();
  --i;
  auto lock = store_.locks.enter_unchecked();
  run_keeping_identity_counters(store_.db.get(), "ROLLBACK TO erpsim_" + std::to_string(i));
  restore(CatalogSnapshot(savepoints_[i].catalog));
  savepoints_.resize(i + 1);
  return true;
}

void SessionTransaction::commit() {
  if (count_ == 0)
    throw SqlError(3902, "The COMMIT TRANSACTION request has no corresponding BEGIN TRANSACTION.", 16, 1);
  if (doomed_) throw uncommittable_error();
  if (--count_ > 0) return;
  auto lock = store_.locks.enter_unchecked();
  if (active_) {
    try {
      run(store_.db.get(), "COMMIT");
    } catch (...) {
      ++count_;
      throw;
    }
  }
  active_ = false;
  snapshot_.reset();
  store_.locks.release_store(session_);
  lock.unlock();
  ended(TransactionEvent::Committed);
}

void SessionTransaction::rollback() {
  if (count_ == 0)
    throw SqlError(3903, "The ROLLBACK TRANSACTION request has no corresponding BEGIN TRANSACTION.", 16, 1);
  rollback_if_open();
}

void SessionTransaction::rollback_if_open() noexcept {
  if (count_ == 0) return;
  auto lock = store_.locks.enter_unchecked();
  // SQLite refuses ROLLBACK only for an I/O failure; the store then holds what it holds, and
  // the session must not keep the store locked for it.
  if (active_) {
    try {
      run_keeping_identity_counters(store_.db.get(), "ROLLBACK");
    } catch (...) {
    }
  }
  active_ = false;
  if (snapshot_) {
    restore(std::move(*snapshot_));
    snapshot_.reset();
  }
  count_ = 0;
  doomed_ = false;
  store_.locks.release_store(session_);
  lock.unlock();
  ended(TransactionEvent::RolledBack);
}

void SessionTransaction::check_write() const {
  if (doomed_) throw uncommittable_error();
}

}  // namespace erpsim
