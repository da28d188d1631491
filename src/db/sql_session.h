// TSQL: the program's database session, one connection to SQL Server.
//
// Used by one thread at a time. Every statement error raises EMSError; only
// OpenSQLServer reports failure by its result. A connection lost during a statement is
// repaired once: reconnect, the session options again, the statement again; a second loss
// before a connect has completed raises. Queries marked SetNeverReexecute are not run again.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/odbc/connection.h"
#include "db/odbc/odbc_error.h"
#include "db/proc_call.h"
#include "db/sql_query.h"

class TMultiThreadSQL;

// Currency: fixed point with four decimals (the value times 10000).
struct TCurrency {
  std::int64_t scaled = 0;
  bool operator==(const TCurrency&) const = default;
};

// An output slot of TSQL::SELECT: where the caller wants a column.
using SelectSlot = std::variant<long double*, TCurrency*, db::Variant*, std::int64_t*>;

class TSQL {
 public:
  // `aMultiThreadSQL`: the pool that owns this session; nullptr for a stand-alone one.
  // Nothing is connected yet. Throws EMSError when ODBC cannot be initialised.
  explicit TSQL(TMultiThreadSQL* aMultiThreadSQL = nullptr);
  virtual ~TSQL();
  TSQL(const TSQL&) = delete;
  TSQL& operator=(const TSQL&) = delete;

  // The ODBC driver to use (settings key Ovladac); empty (the default): the first
  // installed of the known SQL Server drivers.
  void SetDriver(std::string driver) { driver_ = std::move(driver); }

  // Closes, then connects with a 5-second login time-out and runs the session options
  // batch. True when open; otherwise false, the session closed, the failure's message in
  // `aErrMsg` (a missing driver wrapped in the Czech "not installed" text) and the full
  // error in LastOpenError(). Never throws.
  bool OpenSQLServer(const std::string& aApplicationName, std::string& aErrMsg,
                     const std::string& aNazevSer, const std::string& aNazevDB,
                     const std::string& aUserName, const std::string& aHeslo, bool aNTAutority);
  // Harmless on a closed session. Queries in streaming mode must be closed first.
  void CloseSQLServer() noexcept;
  // Connected, and the driver has not found the connection dead.
  bool IsSQLOpen() const;
  const std::optional<EMSError>& LastOpenError() const { return last_open_error_; }

  // The signature: when not empty, every query of this session sends "/* <Podpis> */" as
  // its first line.
  const std::string& Podpis() const { return FPodpis; }
  void SetPodpis(std::string podpis) { FPodpis = std::move(podpis); }

  // A new closed query with an empty text on this session; the caller owns it.
  std::unique_ptr<TSQLQuery> CreateQuery();

  // Runs `sql` split at lines that read GO (any case, surrounding blanks); each piece is
  // executed on `aSQLQuery` when given, else on a query of its own. The first failing
  // piece raises; the pieces before it stay done.
  void ExecSQL(std::string_view sql, TSQLQuery* aSQLQuery = nullptr);

  // True when `tabName` has no row (satisfying `where`, when not blank). Both are put
  // into the statement unquoted: callers pass trusted names only.
  bool IsEmptyTab(std::string_view tabName, std::string_view where);
  // True when OBJECT_ID of `What` (N-quoted) is not null.
  bool ExistSQLObject(std::string_view What);
  // Drops the temporary table `tabName` (unquoted; a trusted name) when it exists.
  void DropTempTab(std::string_view tabName);

  // Stored-procedure calls (see proc_call.h for the literals). Without `aSQLQuery` the
  // result is the procedure's return status (or the first column of its own first result
  // set, when it returns rows); with it, the statement runs through ExecSQL on that query
  // and the result is -1000. Server errors raise EMSError.
  int ExecProcSQL(std::string_view procName, const std::vector<ProcValue>& Values, TSQLQuery* aSQLQuery = nullptr);
  // Names by position; a value without a (non-blank) name is positional. Names carry their "@".
  int ExecProcSQL2(std::string_view procName, const std::vector<std::string>& Par,
                   const std::vector<ProcValue>& Values, TSQLQuery* aSQLQuery = nullptr);
  // Alternating name, value, ...; a last entry without partner is ignored.
  int ExecProcSQL3(std::string_view procName, const std::vector<ProcValue>& ParAndValue,
                   TSQLQuery* aSQLQuery = nullptr);

  // Runs `aSelect`, fills the slots from the columns of its first row (an empty result, a
  // missing column: 0, or SqlNull for a variant slot) and returns the number of rows.
  int SELECT(std::string_view aSelect, const std::vector<SelectSlot>& aValues);

 private:
  friend class TSQLQuery;
  friend class TMultiThreadSQL;

  // The open connection; throws EMSError when the session is not open.
  odbc::Connection& Connection();
  void Connect();
  // Connection_OnConnect: the session options batch.
  void OnConnect();
  // Connection_OnConnectionLost: reconnects once per completed connect; otherwise, or
  // when the reconnect fails, throws (`loss` or the reconnect's error).
  void RecoverLostConnection(const EMSError& loss);

  odbc::Environment env_;
  std::unique_ptr<odbc::Connection> FSQLServer;
  odbc::ConnectParams params_;
  std::string driver_;
  std::optional<EMSError> last_open_error_;
  bool FBylaDetekceZtratySpojeni = false;
  // Borrowing state, changed only under the pool's lock.
  int FInUse = 0;
  std::uint64_t FThreadIDInUse = 0;
  TMultiThreadSQL* FMultiThreadSQL;
  std::string FPodpis;
};

// An SQL Server error built, not raised: message `aMsg`, native number `aErrorCode`,
// state and severity kept in one byte each (-1 becomes 255).
EMSError CreateSQLException(long aErrorCode, const std::string& aMsg, int aMsgState, int aMsgSeverity);

// The text of the session options batch, fifteen statements separated by CR.
extern const std::string_view kSessionOptions;
