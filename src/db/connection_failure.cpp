#include "db/connection_failure.h"

namespace db {

ConnectFailure classify_connection_failure(std::string_view message, ErrorKind kind) {
  switch (kind) {
    case ErrorKind::ServerUnreachable: return ConnectFailure::ServerUnreachable;
    case ErrorKind::Timeout: return ConnectFailure::LoginTimeout;
    case ErrorKind::LoginRefused: return ConnectFailure::LoginRefused;
    case ErrorKind::DatabaseUnavailable: return ConnectFailure::DatabaseUnavailable;
    case ErrorKind::DriverMissing: return ConnectFailure::DriverMissing;
    default: return message.empty() ? ConnectFailure::Unspecified : ConnectFailure::Other;
  }
}

}  // namespace db
