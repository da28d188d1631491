// The ODBC API headers. Windows' <sql.h> relies on the types of <windows.h> without
// including it.
#pragma once

#ifdef _WIN32
#include <windows.h>
#endif

#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>
