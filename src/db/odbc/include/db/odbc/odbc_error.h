// The database layer's one error type and the one place that classifies failures.
//
// DatabaseError is what every database failure raises: a failing ODBC call, a server error of
// a statement, a connection lost for good. The class name is the one error lines print
// ("DatabaseError: <message>").
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "db/odbc/server_certificate.h"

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
  EncryptionFailed,     // the encrypted connection asked for could not be made (encryption_look.h)
  ValueRefused,         // a connection value the driver cannot be given as written; nothing was sent
};

// What failed, as an operator is told it: finer than ErrorKind, which is what a caller acts
// on. Each cause has one kind (kind_of) and one sentence (main/failure_words.cpp).
enum class Cause {
  Unknown,              // nothing more is known than the driver's own words
  ServerNameInvalid,    // Server is in none of the forms SQL Server's tools take
  UnknownHost,          // the host name has no address
  NameLookupTimeout,    // the name service did not answer in time
  NameServiceUnavailable,  // the name service could not be reached, or could not tell now
  ConnectionRefused,    // nothing listens at host:port
  NoAnswer,             // host:port did not take the connection in time
  NoBrowser,            // nothing listens at the SQL Server Browser's port of the host
  BrowserSilent,        // no SQL Server Browser answered in time
  InstanceUnknown,      // the browser answers, but knows no such instance
  InstanceWithoutTcp,   // the browser knows the instance, but gives no TCP port for it
  LoginTimeout,         // the server took the connection, but the login did not end in time
  LoginRefused,         // the server refused the login and password
  DatabaseUnavailable,  // the database does not exist, or the login may not open it
  DriverMissing,        // no SQL Server driver is registered, or not the one named
  DriverNotLoadable,    // the driver is registered, but its library does not load
  DriverNotRecognised,  // the driver named is none known for SQL Server, and it failed
  ConnectionLost,       // the connection broke after the server had answered
  ReplyTimeout,         // a statement's reply did not come in time
  LockTimeout,          // a lock held by another session was waited for too long (1222)
  ValueRefused,         // a connection value the driver cannot be given as written
  // The encrypted connection asked for failed, as a look at the server shows why:
  EncryptionNotOffered,       // the server offers no encryption, and it is required
  StrictRequired,             // the server takes only clients that start with TLS (TDS 8)
  CertificateNotTrusted,      // the certificate's issuer is none the client trusts
  CertificateExpired,         // the certificate's time is over
  CertificateNotYetValid,     // the certificate's time has not begun
  CertificateForAnotherName,  // the certificate is not for the name checked
};

ErrorKind kind_of(Cause cause);
// The cause's name as written above ("LockTimeout"), for logs and tests.
std::string to_string(Cause cause);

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

// Where a connection was being made when it failed, for the words an operator reads.
struct ConnectTarget {
  std::string host;
  int port = 0;              // 0: not known (an instance not found)
  std::string instance;      // empty: none named
  int timeout_seconds = 0;   // the login time-out the attempt had
};

class DatabaseError : public std::runtime_error {
 public:
  // `message` is what error lines print; `records` are all diagnostic records in order;
  // `connection_dead` is the driver's answer to SQL_ATTR_CONNECTION_DEAD after the failure.
  DatabaseError(std::string message, std::vector<DiagRecord> records, bool connection_dead = false);
  // A failure found before the driver was asked (the server setting, the instance lookup).
  // `known_names`: what there is instead, for the operator to choose from: the instances
  // the host's SQL Server Browser knows (InstanceUnknown), the drivers registered on this
  // machine (DriverMissing, DriverNotLoadable).
  DatabaseError(std::string message, Cause cause, ConnectTarget target = {}, std::vector<std::string> known_names = {});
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
  // The driver's records read for what they say, or the cause found before it was asked. A
  // time-out is the login's while connecting (with_target) and a reply's otherwise.
  Cause cause() const;
  // The same error, known to concern a connection to `target`.
  DatabaseError with_target(ConnectTarget target) const;
  // With `cause` in place of what the records say: what the caller knows better (a
  // refusal that took the whole time-out was no refusal, but no answer). The kind stays.
  DatabaseError with_cause(Cause cause) const;
  // The same error, now known to be that of an encryption that failed for `cause` (kind
  // EncryptionFailed), with the certificate the server showed where it was seen.
  DatabaseError with_encryption_failure(Cause cause, std::optional<CertificateSummary> certificate) const;
  // Set when the error arose while connecting.
  const std::optional<ConnectTarget>& target() const { return target_; }
  const std::vector<std::string>& known_names() const { return known_names_; }
  // The server's certificate, for an encryption that failed over it.
  const std::optional<CertificateSummary>& certificate() const { return certificate_; }
  // The value a ValueRefused error refused; None for every other error.
  ConnectValue refused_value() const { return refused_value_; }

 private:
  std::vector<DiagRecord> records_;
  long error_code_ = 0;
  std::string sqlstate_;
  unsigned char state_ = 0;
  unsigned char severity_ = 0;
  bool connection_dead_ = false;
  std::optional<ErrorKind> own_kind_;
  Cause own_cause_ = Cause::Unknown;
  ConnectValue refused_value_ = ConnectValue::None;
  std::optional<ConnectTarget> target_;
  std::vector<std::string> known_names_;
  std::optional<CertificateSummary> certificate_;
};

// Classifies one failure from all its diagnostic records (warnings included: FreeTDS gives
// its reasons as 01000 warnings next to a generic 08001) and the driver's verdict on the
// connection (FreeTDS reports a closed connection as 01000/20017 or HY000, not reliably as
// class 08). One table, in odbc_error.cpp, holds every report recognised.
ErrorKind classify_error(const std::vector<DiagRecord>& records, bool connection_dead);
// The cause of the report that decides classify_error's kind: the first record that names
// one of that kind.
Cause classify_cause(const std::vector<DiagRecord>& records, bool connection_dead);

// The message text for a list of records: the error records' messages, with warnings only
// when there is nothing else or when they are the driver's own reasons (FreeTDS numbers
// 20000 and up), consecutive repeats dropped, joined by one blank.
std::string join_messages(const std::vector<DiagRecord>& records);

}  // namespace odbc
