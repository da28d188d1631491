// The contract between erpsim's protocol layer (tds/) and its T-SQL engine (engine/).
//
// The protocol layer owns sockets and the wire format; the engine owns parsing and running
// T-SQL against the shared store. One Store per server process, one Session per client
// connection. A Session is used by one thread at a time (its connection's thread); the
// Store is shared by all of them and synchronises itself.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace erpsim {

// Column types as the protocol announces them in COLMETADATA.
enum class SqlType {
  TinyInt, SmallInt, Int, BigInt, Bit,
  Real, Float,
  Decimal,          // precision, scale
  Money, SmallMoney,
  DateTime, SmallDateTime,
  DateTime2,        // scale
  Date,
  Time,             // scale
  Char, VarChar,    // length in bytes; max_length true for varchar(max)
  NChar, NVarChar,  // length in characters; max_length true for nvarchar(max)
  VarBinary,        // length; max_length true for varbinary(max)
  UniqueIdentifier,
};

// "int", "nvarchar", "numeric" ... as SQL Server's messages name the type.
std::string type_name(SqlType t);

struct ColumnInfo {
  std::string name;  // UTF-8; may be empty (unnamed expression)
  SqlType type = SqlType::Int;
  int length = 0;    // character/byte length for text and binary types
  bool max_length = false;
  int precision = 0; // Decimal
  int scale = 0;     // Decimal, DateTime2, Time
  bool nullable = true;
};

// A value as the engine hands it over; the column's SqlType says how it is put on the wire.
//  - integers, bit: int64_t
//  - real, float: double
//  - decimal, money: std::string with the exact decimal text ("-12.500000"), or int64/double
//  - date/time types: std::string "YYYY-MM-DD hh:mm:ss[.fffffff]", "YYYY-MM-DD" or "hh:mm:ss[.fffffff]"
//  - char/varchar/nchar/nvarchar: std::string, UTF-8
//  - varbinary: Bytes; uniqueidentifier: std::string "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX"
using Bytes = std::vector<std::uint8_t>;
using Value = std::variant<std::monostate, std::int64_t, double, std::string, Bytes>;

// A value in the same forms, its text or bytes borrowed for the length of one call: a row is
// handed to the sink without copying its text out of the store.
using ValueView = std::variant<std::monostate, std::int64_t, double, std::string_view, std::span<const std::uint8_t>>;

inline ValueView view_of(const Value& v) {
  return std::visit([](const auto& x) -> ValueView { return x; }, v);
}

inline std::vector<ValueView> views_of(std::span<const Value> values) {
  std::vector<ValueView> views;
  views.reserve(values.size());
  for (const Value& v : values) views.push_back(view_of(v));
  return views;
}

// An ERROR (severity >= 11) or INFO (severity <= 10) message, with SQL Server's numbers.
struct ServerMessage {
  int number = 0;
  int state = 1;
  int severity = 16;
  std::string text;       // UTF-8
  std::string procedure;  // empty outside a procedure
  int line = 1;           // line in the batch (or procedure) where it arose
};

// An error as SQL Server reports it, for a request refused whole: what the protocol layer does
// not serve, and every error of the engine (whose errors add where they arose and how far
// they unwind).
class ServerError : public std::runtime_error {
 public:
  ServerError(int number, std::string text, int severity = 16, int state = 1);
  int number;
  int severity;
  int state;
};

// Error 156 as erpsim gives it for what it does not support: "erpsim does not support
// <construct> (line <line>)".
ServerError unsupported_error(std::string_view construct, int line);

// An OUTPUT parameter's value at the end of a remote procedure call: RETURNVALUE.
struct ReturnValue {
  int ordinal = 0;   // the parameter's position in the call, from 0
  std::string name;  // "@p"
  ColumnInfo type;   // the type the client declared for it
  Value value;
};

// What a completed statement was: the command its DONE token names.
enum class StatementKind { Select, Insert, Update, Delete, Other };

// The session's transaction began or ended (ENVCHANGE 8, 9, 10). `descriptor` identifies it
// from its beginning to its end; clients send it back in their requests.
enum class TransactionEvent { Began, Committed, RolledBack };

// What a running request produces, in order. The protocol layer turns each call into tokens.
class ResultSink {
 public:
  virtual ~ResultSink() = default;
  // A result set starts: COLMETADATA.
  virtual void begin_rows(const std::vector<ColumnInfo>& columns) = 0;
  // One row of the current result set: ROW. values.size() == columns.size(); what they borrow
  // is valid until the call returns.
  virtual void row(std::span<const ValueView> values) = 0;
  // A statement has completed: DONE / DONEINPROC. `row_count` is set for statements that
  // report one when NOCOUNT is off (a SELECT's rows, the rows an INSERT/UPDATE/DELETE touched,
  // 1 for an assignment); `in_proc` when the statement ran inside a stored procedure. A
  // variable assignment counts as a Select, as SQL Server reports it.
  virtual void statement_done(std::optional<std::int64_t> row_count, bool in_proc, StatementKind kind) = 0;
  // A stored procedure called by EXEC has returned with this status: RETURNSTATUS + DONEPROC.
  virtual void procedure_done(int return_status) = 0;
  // An OUTPUT parameter of the remote procedure call that the next procedure_done() ends.
  virtual void return_value(const ReturnValue&) {}
  virtual void transaction_changed(TransactionEvent, std::uint64_t /*descriptor*/) {}
  virtual void message(const ServerMessage& msg) = 0;
  // True once the client has sent ATTENTION; the engine stops the batch at the next row or statement.
  // Cheap enough for every row: it may look at the connection only now and then.
  virtual bool cancelled() const = 0;
  // The same, looking at the connection now: asked while the batch waits for a lock.
  virtual bool cancelled_now() const { return cancelled(); }
};

struct LoginInfo {
  std::string login;
  std::string database;
  std::string application;  // the application name the client sent in LOGIN7
  std::string host;
};

// A parameter of a remote procedure call, as the client sent it.
struct RpcParameter {
  std::string name;  // "@p"; empty when passed by position
  ColumnInfo type;   // the type the client declared (its name is unused)
  Value value;       // monostate for NULL
  bool output = false;         // passed by reference: its value comes back (ReturnValue)
  bool default_value = false;  // the procedure's default is asked for
};

// One remote procedure call: a procedure by name (also the system procedures sp_executesql,
// sp_prepare, sp_execute, sp_prepexec and sp_unprepare) with its parameters.
struct RpcCall {
  std::string procedure;  // as sent: "hp_Proc", "dbo.hp_Proc", "sp_executesql"
  std::vector<RpcParameter> parameters;
};

// A request of the Transaction Manager: BEGIN, COMMIT, ROLLBACK or SAVE TRANSACTION.
struct TransactionRequest {
  enum class Kind { Begin, Commit, Rollback, Save };
  Kind kind = Kind::Begin;
  std::string name;            // the transaction's or savepoint's name; may be empty
  bool then_begin = false;     // COMMIT or ROLLBACK, then BEGIN a new transaction
  std::string new_name;        // that new transaction's name
};

class Session {
 public:
  virtual ~Session() = default;
  // Runs one SQL batch (UTF-8 text, exactly as received) to its end, reporting through
  // `sink`. Never throws for SQL errors: they go to sink.message(). Returns false when the
  // batch ended with an error that aborted it.
  virtual bool execute_batch(const std::string& sql, ResultSink& sink) = 0;
  // Runs one remote procedure call, as execute_batch runs a batch. A session that serves
  // none answers with an error.
  virtual bool execute_rpc(const RpcCall& call, ResultSink& sink);
  // Runs a Transaction Manager request, as execute_batch runs a batch.
  virtual bool transaction_request(const TransactionRequest& request, ResultSink& sink);
  // Back to the state of a fresh log-in before the next request (a pooled connection is
  // handed out anew): temporary tables, SET options, prepared statements, session locks,
  // and the open transaction unless `keep_transaction`.
  virtual void reset(bool /*keep_transaction*/, ResultSink& /*sink*/) {}
};

class Store {
 public:
  virtual ~Store() = default;
  // Opens a session for a logged-in connection.
  virtual std::unique_ptr<Session> open_session(const LoginInfo& login) = 0;
  // The name of the database a login without one gets ("ERP").
  virtual std::string database_name() const = 0;
  // The database that `name` names, in any case, as it was created; nothing when none does.
  virtual std::optional<std::string> find_database(const std::string& name) const {
    auto lower = [](std::string s) {
      for (char& c : s) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
      return s;
    };
    if (lower(name) == lower(database_name())) return database_name();
    return std::nullopt;
  }
};

inline bool Session::execute_rpc(const RpcCall& call, ResultSink& sink) {
  sink.message(ServerMessage{2812, 62, 16, "Could not find stored procedure '" + call.procedure + "'.", "", 1});
  return false;
}

inline bool Session::transaction_request(const TransactionRequest&, ResultSink& sink) {
  sink.message(ServerMessage{50000, 1, 16, "This session takes no Transaction Manager requests.", "", 1});
  return false;
}

struct StoreOptions {
  std::string db_file;      // empty: in memory
  bool demo_data = false;   // load the demo rows after the schema
  std::string database_name = "ERP";
  // Not empty: a SET of this option (upper case) fails with error 195, as on a server that
  // does not know it (a fault switch for tests).
  std::string refused_option = {};
  // Rights the login lacks, each as the permission clause of T-SQL's DENY: "CREATE TABLE",
  // "SELECT ON hvw_X", "EXECUTE ON OBJECT::hp_X", "ALTER ON SCHEMA::dbo".
  std::vector<std::string> denied_permissions = {};
};

// Creates the store and runs the ERP schema script (and the demo data when asked) in its
// database. Clients may add empty databases with CREATE DATABASE (a test suite installing
// the schema itself) and drop them again.
// Throws std::runtime_error when the schema cannot be installed, and for a db_file that
// already holds a database (the schema is built anew at every start; the file is left as it is).
std::unique_ptr<Store> open_store(const StoreOptions& options);

}  // namespace erpsim
