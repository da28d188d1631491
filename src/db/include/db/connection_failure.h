// What a failed connection means for the run. The meaning is decided by the database
// layer's one classification of the driver's reports (odbc::classify_error); this only
// names it for the run's codes.
#pragma once

#include <string_view>

#include "db/database_error.h"

namespace db {

enum class ConnectFailure {
  Unspecified,          // no message at all
  ServerUnreachable,    // refused, unknown host, unknown instance, not a server name
  LoginTimeout,
  LoginRefused,
  DatabaseUnavailable,
  DriverMissing,        // no ODBC driver for SQL Server, or the named one cannot be loaded
  Other,                // anything else, e.g. lost after the server answered; the message says what
};

ConnectFailure classify_connection_failure(std::string_view message, ErrorKind kind);

}  // namespace db
