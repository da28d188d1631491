// The ODBC drivers registered on this machine: unixODBC's odbcinst.ini, read through its
// installer library (never the driver manager, which the direct FreeTDS route does without);
// on Windows the driver manager's list and the registry's ODBCINST.INI.
#pragma once

#include <string_view>

#include "db/odbc/driver.h"
#include "db/odbc/odbc_api.h"

namespace odbc {

// choose_driver over the registered drivers. `env` lists them on Windows (an allocated ODBC
// environment); Linux reads them before any environment exists and ignores it. On Linux a
// name that is not registered is a library's file, as unixODBC takes it. Throws
// DatabaseError (DriverMissing).
Driver find_driver(std::string_view configured, SQLHENV env);

}  // namespace odbc
