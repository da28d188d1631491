// One session's transaction as SQL Server counts it: BEGIN TRANSACTION nests (@@TRANCOUNT),
// COMMIT ends it only at the outermost level, ROLLBACK always ends all of it. Underneath is
// one SQLite transaction of the shared database, opened by the transaction's first statement
// that writes (data, the catalog, a savepoint); from then on the session holds the whole store
// (see locks.h). Until then it holds nothing: a transaction on SQL Server holds no locks before
// its first statement, and under READ COMMITTED a reader's shared locks go with each read, so
// clients that keep a transaction open between their work (autocommit off) and only read do
// not stop everyone else. A transaction can be doomed (XACT_STATE() -1): it may still
// read, but it can neither write nor commit until it is rolled back. Savepoints (SAVE
// TRANSACTION) are SQLite savepoints with the catalog as it was.
//
// Each call takes the store's lock itself: call it without holding it.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/store/catalog.h"
#include "engine/store/locks.h"
#include "engine/run/store_impl.h"

namespace erpsim {

class SessionTransaction {
 public:
  // `temp_tables` are the session's own: a rollback takes back those created or dropped in it.
  SessionTransaction(StoreImpl& store, int session, std::map<std::string, std::shared_ptr<TableMeta>>& temp_tables);

  // Told when the transaction begins and when it ends, with its descriptor.
  using Listener = std::function<void(TransactionEvent, std::uint64_t descriptor)>;
  void set_listener(Listener listener) { listener_ = std::move(listener); }

  int count() const { return count_; }  // @@TRANCOUNT
  int state() const { return count_ == 0 ? 0 : doomed_ ? -1 : 1; }  // XACT_STATE()
  bool open() const { return count_ > 0; }

  void begin();
  // With the store's lock taken by StoreLocks::enter (so no other transaction holds the
  // store), before the transaction's first write: the open transaction starts to hold the
  // store, if it does not yet.
  void activate();
  // Throws SqlError 3902 without a transaction, 3930 when it is doomed.
  void commit();
  // Throws SqlError 3903 without a transaction.
  void rollback();
  // Rolls back whatever is open; nothing without a transaction. Never throws.
  void rollback_if_open() noexcept;
  // SAVE TRANSACTION, in a transaction activate()d: throws SqlError 628 without a transaction,
  // 3931 when it is doomed.
  void save(const std::string& name);
  // ROLLBACK TRANSACTION to the latest savepoint of that name, which stays; false when there is
  // none. Throws SqlError 3931 when the transaction is doomed.
  bool rollback_to(const std::string& name);
  // The transaction can only be rolled back from now on.
  void doom() {
    if (count_ > 0) doomed_ = true;
  }
  // Before a statement that writes: throws SqlError 3930 when the transaction is doomed.
  void check_write() const;

 private:
  // What a rollback restores of the catalog: the maps, and the content of every table as it
  // was (ALTER TABLE ADD changes a table in place).
  struct CatalogSnapshot {
    std::map<std::string, std::shared_ptr<TableMeta>> objects;
    std::map<std::string, std::shared_ptr<ProcMeta>> procs;
    std::map<std::string, std::shared_ptr<TableMeta>> temp_tables;
    std::vector<std::pair<std::shared_ptr<TableMeta>, TableMeta>> tables;
  };

  struct Savepoint {
    std::string name;
    CatalogSnapshot catalog;
  };
  // With the store's lock held.
  CatalogSnapshot capture() const;
  void restore(CatalogSnapshot&& snapshot);
  void ended(TransactionEvent event) noexcept;

  StoreImpl& store_;
  int session_;
  std::map<std::string, std::shared_ptr<TableMeta>>& temp_tables_;
  int count_ = 0;
  bool active_ = false;  // the SQLite transaction is open and the session holds the store
  bool doomed_ = false;
  std::uint64_t descriptor_ = 0;
  std::optional<CatalogSnapshot> snapshot_;
  std::vector<Savepoint> savepoints_;
  Listener listener_;
};

// SQL Server's transaction errors.
SqlError uncommittable_error();  // 3930: a write or COMMIT in a doomed transaction
SqlError uncommittable_at_end_error();  // 3998: a doomed transaction found at the end of a batch
SqlError trancount_mismatch_error(int before, int after);  // 266: a procedure's end
SqlError cannot_roll_back_to_savepoint_error();  // 3931: a savepoint in a doomed transaction

}  // namespace erpsim
