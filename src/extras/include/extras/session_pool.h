// SessionPool: a fixed number of sessions shared by any number of threads, for programs built
// on these libraries (the program itself runs one session).
//
// A thread borrows a session (borrow / borrow_query, or implicitly through the forwarded
// operations) and gives it back (give_back / return_query). A thread that already holds a
// session gets the same one again, so nested operations never wait for themselves; others
// wait, polling every 100 ms without limit, until a session is free. Sessions connect
// lazily: open() opens the first, a borrow opens any other it finds closed (under
// the lock, so other borrowers wait for that connect).
//
// All operations are thread-safe except open(), close() and destruction,
// which the caller runs while no other thread uses the pool.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "db/session.h"
#include "extras/proc_call.h"
#include "extras/session_queries.h"

namespace extras {

class SessionPool {
 public:
  // `max_sessions` sessions, at least one. Nothing is opened.
  explicit SessionPool(int max_sessions);
  virtual ~SessionPool();
  SessionPool(const SessionPool&) = delete;
  SessionPool& operator=(const SessionPool&) = delete;

  // Stores the connection values, closes every session and opens the first one, with the
  // application name params.application + "_1". Throws db::SessionOpenError as
  // Session::open does.
  void open(const db::ConnectParams& params);
  void close() noexcept;
  // The ODBC driver for all sessions; see Session::set_driver.
  void set_driver(const std::string& driver);

  // Borrows a session for the calling thread, marked with the signature `signature`. Throws
  // DatabaseError 10005 "Connection to database lost (MultiThreadSQL)." when the chosen session
  // is closed and cannot be opened; nothing is borrowed then. Match with give_back.
  db::Session* borrow(const std::string& signature);
  // Gives one borrow back; the session is free when its thread has given back every one.
  void give_back(db::Session* session) noexcept;

  // A query on a borrowed session; the session stays borrowed until return_query.
  std::unique_ptr<db::Query> borrow_query(const std::string& signature);
  // Frees the query, empties `query` and gives its session back.
  void return_query(std::unique_ptr<db::Query>& query) noexcept;

  // The session operations of the same name on a borrowed session, given back in every
  // case; errors pass to the caller.
  void execute_script(std::string_view sql, const std::string& signature);
  bool is_empty_table(std::string_view table_name, std::string_view where, const std::string& signature);
  bool object_exists(std::string_view object_name, const std::string& signature);
  int exec_proc(std::string_view proc_name, const std::vector<ProcValue>& values, const std::string& signature);
  int exec_proc_named(std::string_view proc_name, const std::vector<std::string>& names,
                   const std::vector<ProcValue>& values, const std::string& signature);
  int exec_proc_pairs(std::string_view proc_name, const std::vector<ProcValue>& names_and_values, const std::string& signature);
  int select_into(std::string_view select, const std::vector<SelectSlot>& slots, const std::string& signature);

  // Borrowing state of the session at `index`, for tests and diagnostics (under the lock).
  int in_use(std::size_t index);
  std::size_t size() const { return slots_.size(); }
  db::Session& session(std::size_t index) { return *slots_.at(index).session; }

 private:
  void set_use(std::size_t index, std::uint64_t thread, const std::string& signature);

  // A session and its borrowing state, changed only under lock_.
  struct Slot {
    std::unique_ptr<db::Session> session;
    int in_use = 0;                  // borrows not yet given back
    std::uint64_t owner_thread = 0;  // the borrowing thread; 0 when free
  };
  Slot* slot_of(const db::Session* session);

  std::vector<Slot> slots_;
  std::mutex lock_;
  db::ConnectParams params_;
};

}  // namespace extras
