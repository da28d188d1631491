// The store's locks: the transaction that holds the store, application locks, waits, deadlocks.

#include "engine/store/locks.h"

#include <algorithm>
#include <chrono>
#include <vector>

namespace erpsim {

namespace {

// A waiting session looks at its client and at the clock this often.
constexpr std::chrono::milliseconds kPoll{50};

}  // namespace

SqlError lock_timeout_error() { return SqlError(1222, "Lock request time out period exceeded.", 16, 51); }

SqlError deadlock_error(int session) {
  return SqlError(1205, "Transaction (Process ID " + std::to_string(spid(session)) +
                            ") was deadlocked on lock resources with another process and has been chosen as the "
                            "deadlock victim. Rerun the transaction.",
                  13, 51);
}

std::set<int> StoreLocks::blockers(int session, const Waiting& w) const {
  std::set<int> out;
  if (w.resource.empty()) {
    if (store_holder_ != 0 && store_holder_ != session) out.insert(store_holder_);
    return out;
  }
  auto it = applocks_.find(w.resource);
  if (it == applocks_.end()) return out;
  const AppLock& l = it->second;
  if (!w.exclusive && !l.exclusive) return out;
  for (const auto& [holder, count] : l.holders)
    if (holder.session != session) out.insert(holder.session);
  return out;
}

bool StoreLocks::closes_cycle(int session) const {
  std::vector<int> todo;
  std::set<int> seen;
  auto follow = [&](int s) REQUIRES(mutex_) {
    auto w = waiting_.find(s);
    if (w == waiting_.end()) return;
    for (int b : blockers(s, w->second))
      if (seen.insert(b).second) todo.push_back(b);
  };
  follow(session);
  while (!todo.empty()) {
    const int s = todo.back();
    todo.pop_back();
    if (s == session) return true;
    follow(s);
  }
  return false;
}

StoreLocks::WaitEnd StoreLocks::wait_for(int session, const Waiting& what, const LockWait& wait) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(wait.timeout_ms, 0));
  bool waited = false;
  struct Unregister {
    std::map<int, Waiting>& waiting;
    int session;
    ~Unregister() { waiting.erase(session); }
  } unregister{waiting_, session};
  for (;;) {
    if (blockers(session, what).empty()) return waited ? WaitEnd::GrantedAfterWait : WaitEnd::Granted;
    if (wait.timeout_ms == 0 || (waited && wait.timeout_ms > 0 && Clock::now() >= deadline)) return WaitEnd::TimedOut;
    waiting_[session] = what;
    // The session whose wait closes the cycle is the victim: the others waited first.
    if (closes_cycle(session)) return WaitEnd::Deadlock;
    waited = true;
    const auto until = Clock::now() + kPoll;
    changed_.wait_until(mutex_, wait.timeout_ms > 0 ? std::min(until, deadline) : until);
    if (wait.cancelled && wait.cancelled()) return WaitEnd::Cancelled;
  }
}

std::unique_lock<Mutex> StoreLocks::enter(int session, const LockWait& wait) {
  std::unique_lock lock(mutex_);
  mutex_.assert_held();  // taken by `lock`, which the caller keeps for its statement
  switch (wait_for(session, Waiting{}, wait)) {
    case WaitEnd::Granted:
    case WaitEnd::GrantedAfterWait: return lock;
    case WaitEnd::TimedOut: throw lock_timeout_error();
    case WaitEnd::Deadlock: throw deadlock_error(session);
    case WaitEnd::Cancelled: throw LockWaitCancelled{};
  }
  return lock;
}

void StoreLocks::hold_store(int session) {
  mutex_.assert_held();  // under enter()'s lock
  store_holder_ = session;
}

void StoreLocks::release_store(int session) {
  mutex_.assert_held();  // under enter()'s lock
  if (store_holder_ == session) store_holder_ = 0;
  release_applocks_locked(session, LockOwner::Transaction);
  changed_.notify_all();
}

int StoreLocks::acquire_applock(const std::string& resource, int session, LockOwner owner, bool exclusive,
                                const LockWait& wait) {
  MutexLock lock(mutex_);
  const WaitEnd end = wait_for(session, Waiting{resource, exclusive}, wait);
  switch (end) {
    case WaitEnd::TimedOut: return -1;
    case WaitEnd::Cancelled: return -2;
    case WaitEnd::Deadlock: return -3;
    default: break;
  }
  AppLock& l = applocks_[resource];
  if (l.holders.empty()) l.exclusive = false;
  l.exclusive = l.exclusive || exclusive;
  ++l.holders[Holder{session, owner}];
  return end == WaitEnd::GrantedAfterWait ? 1 : 0;
}

bool StoreLocks::release_applock(const std::string& resource, int session, LockOwner owner) {
  MutexLock lock(mutex_);
  auto it = applocks_.find(resource);
  if (it == applocks_.end()) return false;
  auto h = it->second.holders.find(Holder{session, owner});
  if (h == it->second.holders.end()) return false;
  if (--h->second == 0) it->second.holders.erase(h);
  if (it->second.holders.empty()) applocks_.erase(it);
  changed_.notify_all();
  return true;
}

void StoreLocks::release_applocks_locked(int session, std::optional<LockOwner> only) {
  for (auto it = applocks_.begin(); it != applocks_.end();) {
    auto& holders = it->second.holders;
    for (auto h = holders.begin(); h != holders.end();) {
      const bool mine = h->first.session == session && (!only || h->first.owner == *only);
      h = mine ? holders.erase(h) : std::next(h);
    }
    it = holders.empty() ? applocks_.erase(it) : std::next(it);
  }
}

void StoreLocks::release_all(int session) {
  MutexLock lock(mutex_);
  if (store_holder_ == session) store_holder_ = 0;
  release_applocks_locked(session, std::nullopt);
  changed_.notify_all();
}

void StoreLocks::release_session_applocks(int session) {
  MutexLock lock(mutex_);
  release_applocks_locked(session, LockOwner::Session);
  changed_.notify_all();
}

}  // namespace erpsim
