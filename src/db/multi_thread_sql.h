// TMultiThreadSQL: a fixed number of sessions shared by any number of threads.
//
// A thread borrows a session (GetSQL / CreateQueryX, or implicitly through the forwarded
// operations) and gives it back (ReturnSQL / DestroyQuery). A thread that already holds a
// session gets the same one again, so nested operations never wait for themselves; others
// wait, polling every 100 ms without limit, until a session is free. Sessions connect
// lazily: OpenSQLServer opens the first, a borrow opens any other it finds closed (under
// the lock, so other borrowers wait for that connect).
//
// All operations are thread-safe except OpenSQLServer, CloseSQLServer and destruction,
// which the caller runs while no other thread uses the pool.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "db/sql_session.h"

class TMultiThreadSQL {
 public:
  // `aMaxPocetSQL` sessions, at least one. Nothing is opened.
  explicit TMultiThreadSQL(int aMaxPocetSQL);
  virtual ~TMultiThreadSQL();
  TMultiThreadSQL(const TMultiThreadSQL&) = delete;
  TMultiThreadSQL& operator=(const TMultiThreadSQL&) = delete;

  // Stores the connection values, closes every session and opens the first one with the
  // application name ApplicationName + "_1". Result and ErrMsg as TSQL::OpenSQLServer.
  bool OpenSQLServer(const std::string& ApplicationName, std::string& ErrMsg, const std::string& NazevSer,
                     const std::string& NazevDB, const std::string& UserName, const std::string& Heslo,
                     bool NTAutority);
  void CloseSQLServer() noexcept;
  // The ODBC driver for all sessions; see TSQL::SetDriver.
  void SetDriver(const std::string& driver);

  // Borrows a session for the calling thread, marked with the signature `aPodpis`. Throws
  // EMSError 10005 "Connection to database lost (MultiThreadSQL)." when the chosen session
  // is closed and cannot be opened; nothing is borrowed then. Match with ReturnSQL.
  TSQL* GetSQL(const std::string& aPodpis);
  // Gives one borrow back; the session is free when its thread has given back every one.
  void ReturnSQL(TSQL* aSQL) noexcept;

  // A query on a borrowed session; the session stays borrowed until DestroyQuery.
  std::unique_ptr<TSQLQuery> CreateQueryX(const std::string& aPodpis);
  // Frees the query, empties `aQ` and gives its session back.
  void DestroyQuery(std::unique_ptr<TSQLQuery>& aQ) noexcept;

  // The session operations of the same name on a borrowed session, given back in every
  // case; errors pass to the caller.
  void ExecSQL(std::string_view S, const std::string& aPodpis);
  bool IsEmptyTab(std::string_view tabName, std::string_view where, const std::string& aPodpis);
  bool ExistSQLObject(std::string_view What, const std::string& aPodpis);
  int ExecProcSQL(std::string_view procName, const std::vector<ProcValue>& Values, const std::string& aPodpis);
  int ExecProcSQL2(std::string_view procName, const std::vector<std::string>& Par,
                   const std::vector<ProcValue>& Values, const std::string& aPodpis);
  int ExecProcSQL3(std::string_view procName, const std::vector<ProcValue>& ParAndValue, const std::string& aPodpis);
  int SELECT(std::string_view aSelect, const std::vector<SelectSlot>& aValues, const std::string& aPodpis);

  // Borrowing state of the session at `index`, for tests and diagnostics (under the lock).
  int InUse(std::size_t index);
  std::size_t Count() const { return FList.size(); }
  TSQL& Session(std::size_t index) { return *FList.at(index); }

 private:
  void SetUse(std::size_t index, std::uint64_t thread, const std::string& aPodpis);

  std::vector<std::unique_ptr<TSQL>> FList;
  std::mutex FLock;
  std::string FApplicationName, FNazevSer, FNazevDB, FUserName, FHeslo;
  bool FNTAutority = false;
};
