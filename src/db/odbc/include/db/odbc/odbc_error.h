// The database layer's one error type and the one place that classifies failures.
//
// DatabaseError is what every database failure raises: a failing ODBC call, a server error of
// a statement, a connection lost for good. The class name is the one error lines print
// ("DatabaseError: <message>").
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace odbc {

// One diagnostic record of ODBC (SQLGetDiagRec), the message without the driver's
// "[vendor][component]" prefixes.
struct DiagRecord {
  std::string sqlstate;  // five characters, e.g. "08S01"
  long native = 0;       // the server's or driver's error number (18456, 20009, ...)
  std::string message;
};

// What a failure means for the caller; see classify_error. When the records of one failure
// say several things, the later kind in this list decides (a refused login into a missing
// database is DatabaseUnavailable; a refused connection is ServerUnreachable even though
// FreeTDS reports it in class 08).
enum class ErrorKind {
  Other,                // a statement error: syntax, missing object, conversion, ...
  ConnectionLost,       // the connection is gone (also: dropped after the server answered)
  ServerUnreachable,    // nothing answers at the server address, or the host or instance is unknown
  Timeout,              // the login (or a statement) timed out
  LoginRefused,         // wrong login or password
  DatabaseUnavailable,  // the database does not exist or may not be opened
  DriverMissing,        // the ODBC driver is not installed
  ValueRefused,         // a connection value the driver cannot be given as written; nothing was sent
};

// The values of a connection, for a failure that concerns one of them.
enum class ConnectValue {
  None,
  Driver,
  Server,
  Database,
  User,
  Password,
  Encryption,       // the encryption mode
  CaFile,           // the authorities' file
  CertificateName,  // the name the certificate must be for
  TrustCertificate, // the certificate taken without verification
};

class DatabaseError : public std::runtime_error {
 public:
  // `message` is what error lines print; `records` are all diagnostic records in order;
  // `connection_dead` is the driver's answer to SQL_ATTR_CONNECTION_DEAD after the failure.
  DatabaseError(std::string message, std::vector<DiagRecord> records, bool connection_dead = false);
  // A failure found before the driver was asked (the server setting, the instance lookup).
  DatabaseError(std::string message, ErrorKind kind);
  // A value refused before anything was sent (ErrorKind::ValueRefused).
  static DatabaseError refusing(std::string message, ConnectValue refused);
  // A server-style error without ODBC behind it (the pool's "connection lost").
  DatabaseError(std::string message, long native, unsigned char state, unsigned char severity);

  // Native number and SQLSTATE of the first record that is an error (not a 01 warning).
  long native_error() const { return error_code_; }
  const std::string& sql_state() const { return sqlstate_; }
  unsigned char state() const { return state_; }
  unsigned char severity() const { return severity_; }
  const std::vector<DiagRecord>& records() const { return records_; }
  bool connection_dead() const { return connection_dead_; }
  ErrorKind kind() const;
  // The value a ValueRefused error refused; None for every other error.
  ConnectValue refused_value() const { return refused_value_; }

 private:
  std::vector<DiagRecord> records_;
  long error_code_ = 0;
  std::string sqlstate_;
  unsigned char state_ = 0;
  unsigned char severity_ = 0;
  bool connection_dead_ = false;
  ErrorKind own_kind_ = ErrorKind::Other;
  ConnectValue refused_value_ = ConnectValue::None;
};

// Classifies one failure from all its diagnostic records (warnings included: FreeTDS gives
// its reasons as 01000 warnings next to a generic 08001) and the driver's verdict on the
// connection (FreeTDS reports a closed connection as 01000/20017 or HY000, not reliably as
// class 08). One table, in odbc_error.cpp, holds every report recognised.
ErrorKind classify_error(const std::vector<DiagRecord>& records, bool connection_dead);

// The message text for a list of records: the error records' messages, with warnings only
// when there is nothing else or when they are the driver's own reasons (FreeTDS numbers
// 20000 and up), consecutive repeats dropped, joined by one blank.
std::string join_messages(const std::vector<DiagRecord>& records);

}  // namespace odbc
