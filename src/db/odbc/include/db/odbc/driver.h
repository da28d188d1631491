// Which ODBC driver a connection uses and what it is. A driver is known by the library its
// name leads to, never by the name: an operator may register FreeTDS as "freetds" or
// "FreeTDS ODBC", or Microsoft's driver in another letter case, and every choice that
// depends on the driver (the server's form, how a value is braced, the keywords sent, the
// direct FreeTDS route) asks the family decided here.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace odbc {

enum class DriverFamily {
  FreeTds,           // libtdsodbc.so, tdsodbc.dll
  MicrosoftOdbc,     // "ODBC Driver 11 to 18 for SQL Server": msodbcsql*.dll, libmsodbcsql-*.so
  NativeClient,      // "SQL Server Native Client": sqlncli*.dll
  WindowsSqlServer,  // Windows' own "SQL Server" driver: sqlsrv32.dll
  Unknown,           // any other library, or none known
};

struct Driver {
  std::string name;     // as DRIVER= gives it: the registered name as registered, or a library's file
  std::string library;  // the file the name leads to; empty when the registry names none
  DriverFamily family = DriverFamily::Unknown;
  int major_version = 0;  // of Microsoft's ODBC Driver (17, 18, ...); 0 for the others
  // The drivers of the default order passed over before this one, each with why: "ODBC
  // Driver 18 for SQL Server (/opt/.../libmsodbcsql-18.so): <why it does not load>".
  std::vector<std::string> passed_over;
  // SQL_DRIVER_VER where the driver tells it before connecting (FreeTDS called directly:
  // "01.03.0017"); empty where it does not.
  std::string version;

  // Whether this is FreeTDS of at least `major`.`minor`; false when its version is not known.
  bool is_freetds_from(int major, int minor) const;

  // How a "}" inside a braced value is written. Microsoft's ODBC Driver doubles it; Native
  // Client and Windows' "SQL Server" end the value at the first "}" and know no escape, and
  // a driver of unknown family is not trusted with one either. (FreeTDS has a grammar of
  // its own: connection.cpp.)
  bool doubles_closing_braces() const { return family == DriverFamily::MicrosoftOdbc; }

  // The name and, when known, the library: "FreeTDS (/usr/lib/x86_64-linux-gnu/odbc/libtdsodbc.so)".
  std::string label() const { return library.empty() ? name : name + " (" + library + ")"; }
};

// The family and version a driver library's file name tells, whatever its folder and case:
// "/usr/lib/x86_64-linux-gnu/odbc/libtdsodbc.so" is FreeTDS, "msodbcsql18.dll" (in Windows'
// system32) and "libmsodbcsql-18.3.so.2.1" Microsoft's ODBC Driver 18.
Driver describe_driver(std::string name, std::string library);

// The drivers tried, in this order, when the settings name none: Microsoft's first, as a
// Windows machine has them; FreeTDS on Linux.
const std::vector<std::string>& preferred_drivers();

// The library registered for a driver name; empty when there is none.
using LibraryLookup = std::function<std::string(const std::string& name)>;
// Why a driver's library cannot be loaded; empty when it can (or cannot be told before the
// driver manager tries).
using LibraryCheck = std::function<std::string(const Driver& driver)>;

// The driver to use among the `installed` names (registered spelling). `configured` (the
// settings' Ovladac) is found ignoring letter case, as unixODBC and Windows find it; a
// name that is not installed is taken as a library's file when `unregistered_is_file`
// (unixODBC loads such a name directly). Without `configured`: the first installed of
// preferred_drivers(), then any other installed one whose library is of a known family,
// each passed over when its library does not load (a configured one's library is left to
// the connect to load). Throws DatabaseError (DriverMissing) naming what is installed when
// there is none.
Driver choose_driver(const std::vector<std::string>& installed, std::string_view configured,
                     const LibraryLookup& library_of, bool unregistered_is_file, const LibraryCheck& check_library);

}  // namespace odbc
