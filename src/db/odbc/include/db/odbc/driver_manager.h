// Which library takes this process's ODBC calls (Linux; Windows always calls its own driver
// manager). FreeTDS's driver works without a driver manager: called directly, it spares
// every run unixODBC's loading, its lookup of each driver function and its repeated reading
// of odbcinst.ini, about a fifth of an import's CPU. Every other driver (Microsoft's among
// them) is called through unixODBC.
#pragma once

#include "db/odbc/driver.h"

namespace odbc {

// Decides, for the whole process, where ODBC calls go, before the first of them: straight
// to the driver's library when it is FreeTDS's and loads; else to the driver manager, which
// then reports any problem with the driver as it always has. Only the first decision
// counts, and a first ODBC call made earlier decides for the driver manager. Throws
// DatabaseError when the process already calls a FreeTDS library directly and `driver` has
// another library, which that one cannot serve.
void route_calls_for_driver(const Driver& driver);

// Why `driver`'s library cannot be loaded, looked for as unixODBC looks for it; empty when
// it loads (it then stays loaded, for the calls to come).
std::string driver_library_problem(const Driver& driver);

}  // namespace odbc
