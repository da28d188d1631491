// Session: the program's database session, one connection to SQL Server.
//
// Used by one thread at a time. Every failure raises: SessionOpenError when the session
// cannot open, DatabaseError for a statement. The session options that prepare each
// connection travel ahead of its first statement, in the same batch: a connection costs no
// exchange of its own beyond the login (a statement that must start its batch, a CREATE
// PROCEDURE say, gets them in a batch of their own). A connection lost during a statement is
// repaired once: reconnect, then the statement again, with the options ahead of it; a second
// loss before the server has answered on the new connection raises. Queries marked
// set_never_reexecute are not run again.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/database_error.h"
#include "db/odbc/connection.h"
#include "db/query.h"

namespace db {

// The driver a session uses, the values it connects with, and the server among them as SQL
// Server's tools write it (defined by the ODBC layer).
using Driver = odbc::Driver;
using ConnectParams = odbc::ConnectParams;
using EncryptionMode = odbc::EncryptionMode;
using EncryptionChoice = odbc::EncryptionChoice;
using Protection = odbc::Protection;
using ServerName = odbc::ServerName;

// The session did not open: no connection, or the session options failed on it (with the
// session's first statement, which carries them), or the connection was lost before they
// were through. The cause's message, records and kind are its own.
class SessionOpenError : public DatabaseError {
 public:
  explicit SessionOpenError(const DatabaseError& cause) : DatabaseError(cause) {}
};

// How long a session's statements wait, beyond what the server decides.
struct TimeLimits {
  // A statement whose reply has not come after this many seconds fails with a time-out
  // (the driver cancels it); 0: no limit.
  int reply_seconds = 0;
  // SET LOCK_TIMEOUT of the session options, in milliseconds: -1 waits without limit.
  int lock_timeout_ms = -1;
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
  // otherwise). Throws SessionOpenError when it cannot; the session is closed then. The
  // session options go ahead of the first statement: when they fail, or the connection is
  // lost before they are through, that statement raises SessionOpenError and closes the
  // session, as a failed open would.
  void open(const ConnectParams& params);
  // A new session on a connection of its own, opened as this one was last opened (the same
  // driver, server, database, login and application) and prepared alike, within
  // `login_timeout_seconds` when given. Throws SessionOpenError when it cannot connect (its
  // first statement when the options fail).
  std::unique_ptr<Session> open_another(std::optional<int> login_timeout_seconds = std::nullopt) const;
  // Harmless on a closed session. Ends the result of a query still streaming first.
  void close() noexcept;
  // Connected, and the driver has not found the connection dead.
  bool is_open() const;
  // What the open connection got (odbc::Connection::protection: may ask the server once);
  // nothing when the session is not open or the server does not say.
  std::optional<Protection> protection() const;

  // Applies to every connection and statement from now on (set before open()); a query's own
  // time-out wins over the reply limit.
  void set_time_limits(TimeLimits limits);
  const TimeLimits& time_limits() const { return limits_; }

  // The signature: when not empty, every query of this session sends "/* <signature> */" as
  // its first line.
  const std::string& signature() const { return signature_; }
  void set_signature(std::string signature) { signature_ = std::move(signature); }

  // A new closed query with an empty text on this session; the caller owns it.
  std::unique_ptr<Query> create_query();


 private:
  friend class Query;

  // The open connection; throws DatabaseError when the session is not open.
  odbc::Connection& live_connection();
  // Connects with params_; the session options are then due ahead of the next statement.
  // Throws what fails.
  void connect();
  // connect(), its failure closing the session and raised as SessionOpenError.
  void connect_or_close();
  // After a lost connection: reconnects once per connection that the server has answered
  // on; otherwise, or when the reconnect fails, throws (`loss` or the reconnect's error).
  void recover_lost_connection(const odbc::DatabaseError& loss);
  // The server answered a statement on the current connection: a loss may be repaired again.
  // `options_applied`: it ran the whole batch, the session options ahead of it included.
  void server_answered(bool options_applied);
  // After an error of a batch that carried the session options: their own failure, when they
  // fail in a batch of their own (one exchange more, on this path only); nothing when the
  // error was the statement's.
  std::optional<odbc::DatabaseError> options_failure();
  // Runs the session options in a batch of their own; throws what fails.
  void run_options_alone();
  // The failure of the options, or of the connection before they were through: closes the
  // session and returns the SessionOpenError to raise.
  SessionOpenError open_failed(const odbc::DatabaseError& error);

  // What each new connection sends ahead of its first statement (connection_preamble(), or
  // the session's own with its lock time-out).
  const std::string& preamble() const;

  // Made at the first connect: a run that never connects never loads the driver manager.
  std::optional<odbc::Environment> env_;
  std::unique_ptr<odbc::Connection> connection_;
  odbc::ConnectParams params_;
  std::string driver_;
  bool reconnected_ = false;
  // The session options have not yet run on the current connection: the next statement
  // carries them (connection_preamble()).
  bool options_pending_ = false;
  std::string signature_;
  TimeLimits limits_;
  std::optional<std::string> own_preamble_;  // set with a lock time-out of its own
  // The query whose rows are still streaming over the connection, if any.
  Query* streaming_query_ = nullptr;
};

// The text of the session options batch, fifteen statements separated by CR.
extern const std::string_view kSessionOptions;

// What every connection sends ahead of its first statement, in the same batch: the session
// options, then the text size that keeps long text values whole (2 GB, as the drivers ask for
// it), each line ended by CR LF.
const std::string& connection_preamble();
// The same with the options' lock time-out set to `lock_timeout_ms` instead.
std::string connection_preamble(int lock_timeout_ms);

}  // namespace db
