// The result code of a failed connection, from the failure's message text and, where the
// ODBC driver words a condition its own way, from the driver's classification.
#pragma once

#include <string_view>

#include "db/odbc/odbc_error.h"

// EH: 0 no message, 1 server not reachable, 2 login timed out, 3 login refused,
// 4 database not available, 1000 anything else. Later tests overrule earlier ones, so a
// refused login into an unavailable database is 4.
int ClassifyConnectionFailure(std::string_view ErrorHlaska, ErrorKind driver_kind);

// The result code of an EH: 20 to 24, or 999 (which carries the message).
int ConnectionFailureCode(int EH);
