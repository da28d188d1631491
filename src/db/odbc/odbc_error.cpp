#include "db/odbc/odbc_error.h"

#include <algorithm>

namespace odbc {

namespace {

bool is_warning(const DiagRecord& r) { return r.sqlstate.rfind("01", 0) == 0; }

// FreeTDS reports some reasons of a failure (20013 "Unknown host machine name.") as
// warnings of its own numbers, next to a generic error.
bool is_driver_reason(const DiagRecord& r) { return r.native >= 20000 && r.native < 30000; }

// One report a driver or server gives and what it means. A row matches a record when each
// of its non-empty fields does: the SQLSTATE exactly, the native number, the message text
// (contained in the record's, case-sensitive).
struct Report {
  std::string_view sqlstate;
  long native;
  std::string_view text;
  Cause cause;
};

constexpr long kAny = 0;

// The reports of FreeTDS 1.3, of Microsoft's drivers and of SQL Server itself, as seen
// for each condition. A generic 08001 "Unable to connect to data source" (native 0) is
// not here: FreeTDS gives it for every failed connect, its reason stands in another record.
// Microsoft's drivers give their network reasons as 08001 with the system's error number.
constexpr Report kReports[] = {
    // driver manager: the driver is not installed, or its library is missing
    {"IM002", kAny, "", Cause::DriverMissing},
    {"IM003", kAny, "", Cause::DriverNotLoadable},
    {"", kAny, "Can't open lib", Cause::DriverNotLoadable},
    // server: the database does not exist or may not be opened (4060), login refused
    {"", 4060, "", Cause::DatabaseUnavailable},
    {"", kAny, "Cannot open database", Cause::DatabaseUnavailable},
    {"", 18456, "", Cause::LoginRefused},
    {"28000", kAny, "", Cause::LoginRefused},
    {"", kAny, "Login failed for user", Cause::LoginRefused},
    // the login time-out: FreeTDS "Timeout expired", Microsoft "Login timeout expired"
    {"HYT00", kAny, "", Cause::LoginTimeout},
    {"HYT01", kAny, "", Cause::LoginTimeout},
    {"", 20003, "", Cause::LoginTimeout},  // FreeTDS: "Adaptive Server connection timed out"
    {"", kAny, "Unable to complete login process due to delay in opening server connection", Cause::LoginTimeout},
    // nothing answers, or the name does not resolve
    {"", 20009, "", Cause::ConnectionRefused},  // FreeTDS: "Unable to connect: Adaptive Server is unavailable..."
    {"", 20013, "", Cause::UnknownHost},        // FreeTDS: "Unknown host machine name."
    {"08001", 10061, "", Cause::ConnectionRefused},  // WSAECONNREFUSED
    {"08001", 10060, "", Cause::NoAnswer},           // WSAETIMEDOUT
    {"08001", 11001, "", Cause::UnknownHost},        // WSAHOST_NOT_FOUND
    {"08001", -1, "", Cause::InstanceUnknown},       // "Error Locating Server/Instance Specified"
    {"", kAny, "Named Pipes Provider: Could not open a connection to SQL Server [53]. ", Cause::ConnectionRefused},
    // the connection broke after the server answered
    {"", 20017, "", Cause::ConnectionLost},  // FreeTDS: "Unexpected EOF from the server"
    {"", 20004, "", Cause::ConnectionLost},  // FreeTDS: "Read from the server failed"
    {"", 20006, "", Cause::ConnectionLost},  // FreeTDS: "Write to the server failed"
    {"", 20002, "", Cause::ConnectionLost},  // FreeTDS: "Adaptive Server connection failed" (during the login)
    {"08S01", kAny, "", Cause::ConnectionLost},
    {"08S02", kAny, "", Cause::ConnectionLost},
    {"08003", kAny, "", Cause::ConnectionLost},
    {"08007", kAny, "", Cause::ConnectionLost},
    // a statement waited longer for a lock than SET LOCK_TIMEOUT allows
    {"", 1222, "", Cause::LockTimeout},
};

bool matches(const Report& row, const DiagRecord& r) {
  return (row.sqlstate.empty() || r.sqlstate == row.sqlstate) && (row.native == kAny || r.native == row.native) &&
         (row.text.empty() || r.message.find(row.text) != std::string::npos);
}

// Any other network reason of Microsoft's drivers: FreeTDS's 08001 has no number.
bool is_unreachable_report(const DiagRecord& r) { return r.sqlstate == "08001" && r.native != 0; }

struct Classification {
  ErrorKind kind = ErrorKind::Other;
  Cause cause = Cause::Unknown;
};

Classification classify(const std::vector<DiagRecord>& records, bool connection_dead) {
  Classification found;
  if (connection_dead) found = {ErrorKind::ConnectionLost, Cause::ConnectionLost};
  // The highest kind decides; among reports of that kind, the first that names a cause.
  const auto consider = [&](Cause cause) {
    const ErrorKind kind = kind_of(cause);
    if (kind > found.kind || (kind == found.kind && found.cause == Cause::Unknown)) found = {kind, cause};
  };
  for (const DiagRecord& r : records) {
    for (const Report& row : kReports)
      if (matches(row, r)) consider(row.cause);
    if (is_unreachable_report(r) && found.kind < ErrorKind::ServerUnreachable)
      found = {ErrorKind::ServerUnreachable, Cause::Unknown};
  }
  return found;
}

}  // namespace

ErrorKind kind_of(Cause cause) {
  switch (cause) {
    case Cause::Unknown:
    case Cause::LockTimeout: return ErrorKind::Other;
    case Cause::ServerNameInvalid:
    case Cause::UnknownHost:
    case Cause::NameLookupTimeout:
    case Cause::NameServiceUnavailable:
    case Cause::ConnectionRefused:
    case Cause::NoAnswer:
    case Cause::NoBrowser:
    case Cause::BrowserSilent:
    case Cause::InstanceUnknown:
    case Cause::InstanceWithoutTcp: return ErrorKind::ServerUnreachable;
    case Cause::LoginTimeout:
    case Cause::ReplyTimeout: return ErrorKind::Timeout;
    case Cause::LoginRefused: return ErrorKind::LoginRefused;
    case Cause::DatabaseUnavailable: return ErrorKind::DatabaseUnavailable;
    case Cause::DriverMissing:
    case Cause::DriverNotLoadable: return ErrorKind::DriverMissing;
    case Cause::DriverNotRecognised: return ErrorKind::Other;
    case Cause::ConnectionLost: return ErrorKind::ConnectionLost;
    case Cause::ValueRefused: return ErrorKind::ValueRefused;
    case Cause::EncryptionNotOffered:
    case Cause::StrictRequired:
    case Cause::CertificateNotTrusted:
    case Cause::CertificateExpired:
    case Cause::CertificateNotYetValid:
    case Cause::CertificateForAnotherName: return ErrorKind::EncryptionFailed;
  }
  return ErrorKind::Other;
}

std::string to_string(Cause cause) {
  switch (cause) {
    case Cause::Unknown: return "Unknown";
    case Cause::ServerNameInvalid: return "ServerNameInvalid";
    case Cause::UnknownHost: return "UnknownHost";
    case Cause::NameLookupTimeout: return "NameLookupTimeout";
    case Cause::NameServiceUnavailable: return "NameServiceUnavailable";
    case Cause::ConnectionRefused: return "ConnectionRefused";
    case Cause::NoAnswer: return "NoAnswer";
    case Cause::NoBrowser: return "NoBrowser";
    case Cause::BrowserSilent: return "BrowserSilent";
    case Cause::InstanceUnknown: return "InstanceUnknown";
    case Cause::InstanceWithoutTcp: return "InstanceWithoutTcp";
    case Cause::LoginTimeout: return "LoginTimeout";
    case Cause::LoginRefused: return "LoginRefused";
    case Cause::DatabaseUnavailable: return "DatabaseUnavailable";
    case Cause::DriverMissing: return "DriverMissing";
    case Cause::DriverNotLoadable: return "DriverNotLoadable";
    case Cause::DriverNotRecognised: return "DriverNotRecognised";
    case Cause::ConnectionLost: return "ConnectionLost";
    case Cause::ReplyTimeout: return "ReplyTimeout";
    case Cause::LockTimeout: return "LockTimeout";
    case Cause::ValueRefused: return "ValueRefused";
    case Cause::EncryptionNotOffered: return "EncryptionNotOffered";
    case Cause::StrictRequired: return "StrictRequired";
    case Cause::CertificateNotTrusted: return "CertificateNotTrusted";
    case Cause::CertificateExpired: return "CertificateExpired";
    case Cause::CertificateNotYetValid: return "CertificateNotYetValid";
    case Cause::CertificateForAnotherName: return "CertificateForAnotherName";
  }
  return "Unknown";
}

DatabaseError::DatabaseError(std::string message, Cause cause, ConnectTarget target,
                             std::vector<std::string> known_names)
    : std::runtime_error(std::move(message)),
      own_kind_(kind_of(cause)),
      own_cause_(cause),
      known_names_(std::move(known_names)) {
  if (!target.host.empty()) target_ = std::move(target);
}

DatabaseError DatabaseError::refusing(std::string message, ConnectValue refused) {
  DatabaseError e(std::move(message), Cause::ValueRefused);
  e.refused_value_ = refused;
  return e;
}

DatabaseError::DatabaseError(std::string message, std::vector<DiagRecord> records, bool connection_dead)
    : std::runtime_error(std::move(message)),
      records_(std::move(records)),
      connection_dead_(connection_dead) {
  for (const DiagRecord& r : records_) {
    if (!is_warning(r)) {
      error_code_ = r.native;
      sqlstate_ = r.sqlstate;
      break;
    }
  }
  if (sqlstate_.empty() && !records_.empty()) {
    error_code_ = records_.front().native;
    sqlstate_ = records_.front().sqlstate;
  }
}

DatabaseError::DatabaseError(std::string message, long native, unsigned char state, unsigned char severity)
    : std::runtime_error(std::move(message)), error_code_(native), state_(state), severity_(severity) {}

ErrorKind DatabaseError::kind() const {
  if (own_kind_) return *own_kind_;
  return classify_error(records_, connection_dead_);
}

Cause DatabaseError::cause() const {
  if (own_cause_ != Cause::Unknown) return own_cause_;
  const Cause cause = classify_cause(records_, connection_dead_);
  return cause == Cause::LoginTimeout && !target_ ? Cause::ReplyTimeout : cause;
}

DatabaseError DatabaseError::with_target(ConnectTarget target) const {
  DatabaseError e(*this);
  e.target_ = std::move(target);
  return e;
}

DatabaseError DatabaseError::with_cause(Cause cause) const {
  DatabaseError e(*this);
  e.own_cause_ = cause;
  return e;
}

DatabaseError DatabaseError::with_encryption_failure(Cause cause, std::optional<CertificateSummary> certificate) const {
  DatabaseError e(*this);
  e.own_cause_ = cause;
  e.own_kind_ = kind_of(cause);
  e.certificate_ = std::move(certificate);
  return e;
}

ErrorKind classify_error(const std::vector<DiagRecord>& records, bool connection_dead) {
  return classify(records, connection_dead).kind;
}

Cause classify_cause(const std::vector<DiagRecord>& records, bool connection_dead) {
  return classify(records, connection_dead).cause;
}

std::string join_messages(const std::vector<DiagRecord>& records) {
  bool any_error = false;
  for (const DiagRecord& r : records) any_error = any_error || !is_warning(r);
  std::string out;
  const std::string* previous = nullptr;
  for (const DiagRecord& r : records) {
    if (any_error && is_warning(r) && !is_driver_reason(r)) continue;
    if (r.message.empty() || (previous && *previous == r.message)) continue;
    if (!out.empty()) out += ' ';
    out += r.message;
    previous = &r.message;
  }
  return out;
}

}  // namespace odbc
