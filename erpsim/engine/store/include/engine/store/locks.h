// The locks of the shared store: the one transaction that holds the whole store while it is
// open, and the application locks of sp_getapplock. One mutex guards them, the SQLite
// database and the catalog; a session holds it for one statement at a time and never while
// it waits.
//
// The model is deliberately coarse: a transaction that has written holds everything, so no
// other session sees its uncommitted rows, and every other session waits at its next
// statement that touches the store until the transaction ends (stricter than SQL Server's row
// locks, which let a reader of other rows go on). Waiting never hangs: a wait gives up
// after the session's lock timeout (1222), and a wait that would close a cycle of sessions
// waiting for each other ends the waiting session as the deadlock victim (1205).
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "engine/values/types.h"
#include "sync/mutex.h"

namespace erpsim {

// How a session waits for a lock.
struct LockWait {
  int timeout_ms = -1;             // SET LOCK_TIMEOUT: -1 without limit, 0 not at all
  std::function<bool()> cancelled;  // polled while waiting: the client gave up
};

// The client cancelled the batch (or went away) while it waited.
struct LockWaitCancelled {};

// Who owns an application lock: the session until it ends, or its transaction until it ends.
enum class LockOwner { Session, Transaction };

// The process ID (@@SPID) that SQL Server would show for a session.
inline int spid(int session) { return session + 50; }

// SQL Server's errors of a failed wait: 1222, and 1205 for the deadlock victim.
SqlError lock_timeout_error();
SqlError deadlock_error(int session);

class StoreLocks {
 public:
  // Holds the store for one statement of `session`: waits while another session's
  // transaction holds it. Throws lock_timeout_error(), deadlock_error() or LockWaitCancelled.
  std::unique_lock<Mutex> enter(int session, const LockWait& wait) EXCLUDES(mutex_);
  // Without waiting: for the session's own clean-up when it ends.
  std::unique_lock<Mutex> enter_unchecked() EXCLUDES(mutex_) { return std::unique_lock(mutex_); }

  // With the lock of enter() held: the session's transaction holds the store from now on,
  // until release_store(), which also gives back the transaction's application locks.
  void hold_store(int session);
  void release_store(int session);
  int store_holder() const {
    mutex_.assert_held();  // under enter()'s lock
    return store_holder_;
  }

  // sp_getapplock, called without the lock of enter(). Returns sp_getapplock's status:
  // 0 granted at once, 1 granted after waiting, -1 timed out, -2 cancelled, -3 chosen as
  // the deadlock victim. A session's own locks never block it.
  int acquire_applock(const std::string& resource, int session, LockOwner owner, bool exclusive,
                      const LockWait& wait) EXCLUDES(mutex_);
  // sp_releaseapplock; false when the session holds no such lock of that owner.
  bool release_applock(const std::string& resource, int session, LockOwner owner) EXCLUDES(mutex_);
  // Every lock of the session (it ends): its application locks, and the store.
  void release_all(int session) EXCLUDES(mutex_);
  // The application locks the session owns itself (its transaction's stay).
  void release_session_applocks(int session) EXCLUDES(mutex_);

 private:
  struct Holder {
    int session;
    LockOwner owner;
    bool operator<(const Holder& o) const {
      return session != o.session ? session < o.session : owner < o.owner;
    }
  };
  struct AppLock {
    bool exclusive = false;
    std::map<Holder, int> holders;  // -> times acquired
  };
  // What a waiting session waits for: the store, or an application lock.
  struct Waiting {
    std::string resource;  // empty: the store
    bool exclusive = true;
  };

  // The sessions that keep `session` waiting for `w` now.
  std::set<int> blockers(int session, const Waiting& w) const REQUIRES(mutex_);
  // True when a chain of waits from `session` leads back to it.
  bool closes_cycle(int session) const REQUIRES(mutex_);
  // Waits until `grantable` holds; 0 granted, 1 after waiting, or the reason it gave up.
  enum class WaitEnd { Granted, GrantedAfterWait, TimedOut, Deadlock, Cancelled };
  WaitEnd wait_for(int session, const Waiting& what, const LockWait& wait) REQUIRES(mutex_);
  // The session's application locks, or only those of one owner.
  void release_applocks_locked(int session, std::optional<LockOwner> only) REQUIRES(mutex_);

  // Guards the locks below; while a session holds it for a statement (enter()), it also
  // guards the SQLite database and the catalog.
  Mutex mutex_;
  CondVar changed_;
  int store_holder_ GUARDED_BY(mutex_) = 0;  // the session whose transaction holds the store; 0: none
  std::map<std::string, AppLock> applocks_ GUARDED_BY(mutex_);
  std::map<int, Waiting> waiting_ GUARDED_BY(mutex_);
};

}  // namespace erpsim
