// One ODBC connection to SQL Server: driver choice, connection string, connect and
// disconnect. Not thread-safe; a connection is used by one thread at a time.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "db/odbc/driver.h"
#include "db/odbc/encryption.h"
#include "db/odbc/encryption_look.h"
#include "db/odbc/handles.h"
#include "db/odbc/server_address.h"

namespace odbc {

struct ConnectParams {
  ServerName server;     // host, host,port, host\instance, ... (server_address.h)
  std::string database;
  std::string user;      // SQL login; ignored with `trusted`
  std::string password;
  bool trusted = false;  // Windows (integrated) login
  std::string application;
  int login_timeout_seconds = 5;
  EncryptionChoice encryption = {};
};

struct ConnectionString {
  std::string text;
  // Not empty: the text names this section of a freetds.conf (freetds_conf.h) instead of
  // the server, for what FreeTDS takes only from there.
  std::string freetds_section;
};

// The connection string for `params` with `driver`, connecting to `host`:`port` (the
// server setting resolved). Every value is written so that the driver reads it exactly as
// it stands; for FreeTDS, an ASCII database name with "};" is left out, for connect() to
// pass it beside the string. Throws DatabaseError for a value that the driver cannot read
// back exactly or an encryption it cannot do (check_connect_values tells that first).
ConnectionString build_connection_string(const Driver& driver, const ConnectParams& params, const std::string& host,
                                         int port);

// Refuses, before anything is sent, a value `driver` cannot be given exactly: a "}" for a
// driver whose braced values know no escape for it (DatabaseError of kind ValueRefused,
// naming the value), a "};" for FreeTDS 1.3 (kind Other, its message saying why), a
// driver name that would end its own braces or add attributes, and an encryption the
// driver cannot do (plan_encryption).
void check_connect_values(const Driver& driver, const ConnectParams& params);

// FreeTDS 1.3 cannot read a database name with "};" from the connection string; such a
// name goes as the current catalog set before connecting, which the driver sends in the
// login just as DATABASE=. Through unixODBC (driver_manager.h: FreeTDS whose library does
// not load) that attribute reaches the driver's ANSI entry, which FreeTDS reads as Latin-1
// (a name in UTF-8 would arrive mangled), so only an ASCII name goes this way. Microsoft's
// drivers read every name from the string.
bool database_outside_string(const Driver& driver, std::string_view database);

// The ODBC environment (version 3) for the driver its connections use. Owns its handle.
class Environment {
 public:
  // The driver is found among the registered ones (find_driver): `configured`, or the first
  // installed SQL Server driver when that is empty. Throws DatabaseError.
  explicit Environment(std::string_view configured_driver);
  SQLHENV get() const { return handle_->get(); }
  const Driver& driver() const { return driver_; }
  // The handle, for a connect that may outlive the Environment (Connection::connect).
  std::shared_ptr<EnvHandle> shared_handle() const { return handle_; }

 private:
  Driver driver_;
  std::shared_ptr<EnvHandle> handle_;
};

// How the connected driver takes statement text and hands values bound in blocks, beyond
// what ODBC promises.
struct DriverDataForms {
  // Values read as SQL_C_BINARY arrive as the server stored them, in the machine's order
  // (FreeTDS, whose general conversions cost more than the reading of the rows itself):
  // integers and bit in their 1, 2, 4 or 8 bytes, float and real as the double or float,
  // money as TDS's two 32-bit halves, decimal as SQL_NUMERIC_STRUCT with the column's
  // scale, datetime as days and 1/300 seconds (smalldatetime days and minutes, datetime2 as
  // SQL_TIMESTAMP_STRUCT), and nvarchar as the UTF-16 the server sent. varchar stays
  // SQL_C_WCHAR: its bytes are in the code page of a collation ODBC does not report.
  bool raw_values = false;
  // Statement text goes as UTF-8 through the narrow SQLExecDirect, taken as it is: FreeTDS
  // with ClientCharset=UTF-8, called without Windows' driver manager (which would take the
  // text for the ANSI code page). Every other driver gets UTF-16, which spends a copy twice
  // the text's size.
  bool utf8_text = false;
};

// Owns its connection handle; must not outlive the Environment it was made with.
// Statements made on it must be freed before Disconnect or destruction.
class Connection {
 public:
  explicit Connection(const Environment& env);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Resolves the server setting (a named instance through the SQL Server Browser), then
  // connects; the login time-out bounds both together, also when the driver does not keep
  // it (then the driver's connect is left to itself, platform::finish_by). Throws
  // DatabaseError, with the target it connected to; the connection stays closed then.
  void connect(const ConnectParams& params);
  void disconnect() noexcept;
  bool connected() const { return connected_; }
  // The driver's verdict (SQL_ATTR_CONNECTION_DEAD) on an open connection.
  bool dead() const;
  SQLHDBC get() const { return handle_.get(); }
  const DriverDataForms& data_forms() const { return data_forms_; }
  // What the open connection got. When the choice leaves it to the server (optional), asks
  // the server's pre-login beside the connection (one exchange, no login, within the login
  // time-out); nothing when no answer comes.
  std::optional<Protection> protection() const;

 private:
  const Environment* env_;
  DbcHandle handle_;
  bool connected_ = false;
  DriverDataForms data_forms_;
  ConnectTarget target_;        // where the open connection goes
  EncryptionChoice encryption_;  // what it was asked for
};

}  // namespace odbc
