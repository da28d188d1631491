// Session: the program's database session, one connection to SQL Server.
//
// Used by one thread at a time. Every failure raises: SessionOpenError when the session
// cannot open, DatabaseError for a statement. A connection lost during a statement is
// repaired once: reconnect, the session options again, the statement again; a second loss
// before a connect has completed raises. Queries marked set_never_reexecute are not run again.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/database_error.h"
#include "db/odbc/connection.h"
#include "db/odbc/server_address.h"
#include "db/query.h"

namespace db {

// The driver a session uses, the values it connects with, and the Server setting as SQL
// Server's tools take it (defined by the ODBC layer).
using Driver = odbc::Driver;
using ConnectParams = odbc::ConnectParams;
using odbc::parse_server_address;

// The session did not open: no connection, or the session options failed on it. The cause's
// message, records and kind are its own.
class SessionOpenError : public DatabaseError {
 public:
  explicit SessionOpenError(const DatabaseError& cause) : DatabaseError(cause) {}
};

class Session {
 public:
  // Nothing is connected yet.
  Session();
  virtual ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // The ODBC driver to use (settings key Ovladac): a registered name in any letter case or,
  // on Linux, a driver library's file; empty (the default): the first installed of the
  // known SQL Server drivers. Set before the first open: the session keeps the ODBC
  // environment it first made.
  void set_driver(std::string driver) { driver_ = std::move(driver); }
  // The driver found at the first open; null before it, or when none was found.
  const Driver* driver() const { return env_ ? &env_->driver() : nullptr; }

  // Closes, then connects with `params` (a 5-second login time-out unless they say
  // otherwise) and runs the session options batch. Throws SessionOpenError when it cannot;
  // the session is closed then.
  void open(const ConnectParams& params);
  // A new session on a connection of its own, opened as this one was last opened (the same
  // driver, server, database, login and application) and prepared alike. Throws
  // SessionOpenError when it cannot.
  std::unique_ptr<Session> open_another() const;
  // Harmless on a closed session. Ends the result of a query still streaming first.
  void close() noexcept;
  // Connected, and the driver has not found the connection dead.
  bool is_open() const;

  // The signature: when not empty, every query of this session sends "/* <signature> */" as
  // its first line.
  const std::string& signature() const { return signature_; }
  void set_signature(std::string signature) { signature_ = std::move(signature); }

  // A new closed query with an empty text on this session; the caller owns it.
  std::unique_ptr<Query> create_query();

  // Runs `sql` split at lines that read GO (any case, surrounding blanks); each piece is
  // executed on `query` when given, else on a query of its own. The first failing
  // piece raises; the pieces before it stay done.
  void execute_script(std::string_view sql, Query* query = nullptr);

 private:
  friend class Query;

  // The open connection; throws DatabaseError when the session is not open.
  odbc::Connection& live_connection();
  // Connects with params_ and prepares the connection; throws what fails.
  void connect();
  // connect(), its failure closing the session and raised as SessionOpenError.
  void connect_or_close();
  // Prepares a new connection: the session options batch.
  void on_connect();
  // After a lost connection: reconnects once per completed connect; otherwise, or
  // when the reconnect fails, throws (`loss` or the reconnect's error).
  void recover_lost_connection(const odbc::DatabaseError& loss);

  // Made at the first connect: a run that never connects never loads the driver manager.
  std::optional<odbc::Environment> env_;
  std::unique_ptr<odbc::Connection> connection_;
  odbc::ConnectParams params_;
  std::string driver_;
  bool reconnected_ = false;
  std::string signature_;
  // The query whose rows are still streaming over the connection, if any.
  Query* streaming_query_ = nullptr;
};

// The text of the session options batch, fifteen statements separated by CR.
extern const std::string_view kSessionOptions;

}  // namespace db
