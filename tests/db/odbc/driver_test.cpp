#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "db/odbc/driver.h"
#include "db/odbc/odbc_error.h"

namespace {

// What each library's file says about its driver, wherever it lies and however it is spelt.
TEST(Driver, FamilyComesFromTheLibraryNotTheName) {
  const struct {
    const char* library;
    odbc::DriverFamily family;
    int version;
  } cases[] = {
      {"libtdsodbc.so", odbc::DriverFamily::FreeTds, 0},
      {"/usr/lib/x86_64-linux-gnu/odbc/libtdsodbc.so", odbc::DriverFamily::FreeTds, 0},
      {"C:\\Program Files\\FreeTDS\\bin\\TDSODBC.DLL", odbc::DriverFamily::FreeTds, 0},
      {"/opt/microsoft/msodbcsql18/lib64/libmsodbcsql-18.3.so.2.1", odbc::DriverFamily::MicrosoftOdbc, 18},
      {"C:\\WINDOWS\\system32\\msodbcsql17.dll", odbc::DriverFamily::MicrosoftOdbc, 17},
      {"C:\\WINDOWS\\system32\\sqlncli11.dll", odbc::DriverFamily::NativeClient, 0},
      {"C:\\WINDOWS\\system32\\SQLSRV32.dll", odbc::DriverFamily::WindowsSqlServer, 0},
      {"/usr/lib/x86_64-linux-gnu/odbc/psqlodbcw.so", odbc::DriverFamily::Unknown, 0},
      {"", odbc::DriverFamily::Unknown, 0},
  };
  for (const auto& c : cases) {
    const odbc::Driver d = odbc::describe_driver("any name", c.library);
    EXPECT_EQ(d.family, c.family) << c.library;
    EXPECT_EQ(d.major_version, c.version) << c.library;
  }
}

TEST(Driver, ConfiguredNameIsFoundIgnoringCaseElseFirstInstalledOfTheKnownOrder) {
  const std::map<std::string, std::string> registry = {{"FreeTDS", "libtdsodbc.so"},
                                                       {"FreeTDS ODBC", "/usr/lib/odbc/libtdsodbc.so"},
                                                       {"ODBC Driver 17 for SQL Server", "libmsodbcsql-17.10.so.5.1"},
                                                       {"ODBC Driver 18 for SQL Server", "/gone/libmsodbcsql-18.so"},
                                                       {"TDS", "/usr/lib/odbc/libtdsodbc.so"},
                                                       {"PostgreSQL", "psqlodbcw.so"}};
  const auto library_of = [&](const std::string& name) {
    const auto found = registry.find(name);
    return found == registry.end() ? std::string() : found->second;
  };
  const auto check = [](const odbc::Driver& d) {
    return d.library.rfind("/gone/", 0) == 0 ? std::string("file not found") : std::string();
  };
  const std::vector<std::string> installed = {"FreeTDS", "FreeTDS ODBC", "ODBC Driver 17 for SQL Server"};
  const struct {
    std::vector<std::string> installed;
    const char* configured;
    const char* name;
    odbc::DriverFamily family;
    std::vector<std::string> passed_over;
  } cases[] = {
      {installed, "", "ODBC Driver 17 for SQL Server", odbc::DriverFamily::MicrosoftOdbc, {}},
      {installed, "freetds", "FreeTDS", odbc::DriverFamily::FreeTds, {}},
      {installed, "FREETDS odbc", "FreeTDS ODBC", odbc::DriverFamily::FreeTds, {}},
      // Not registered: a library's file, as unixODBC takes it.
      {installed, "/usr/lib/odbc/libtdsodbc.so", "/usr/lib/odbc/libtdsodbc.so", odbc::DriverFamily::FreeTds, {}},
      {installed, "No Such Driver", "No Such Driver", odbc::DriverFamily::Unknown, {}},
      {{"PostgreSQL", "FreeTDS"}, "", "FreeTDS", odbc::DriverFamily::FreeTds, {}},
      // A driver whose library does not load is passed over, and said to be.
      {{"ODBC Driver 18 for SQL Server", "FreeTDS"}, "", "FreeTDS", odbc::DriverFamily::FreeTds,
       {"\"ODBC Driver 18 for SQL Server\" (/gone/libmsodbcsql-18.so): file not found"}},
      // Known by its library under any name.
      {{"PostgreSQL", "TDS"}, "", "TDS", odbc::DriverFamily::FreeTds, {}},
  };
  for (const auto& c : cases) {
    const odbc::Driver d = odbc::choose_driver(c.installed, c.configured, library_of, true, check);
    EXPECT_EQ(d.name, c.name) << c.configured;
    EXPECT_EQ(d.family, c.family) << c.configured;
    EXPECT_EQ(d.passed_over, c.passed_over) << c.configured;
  }
  // Where the driver manager takes registered names only, an unknown one is named; with none
  // usable, what is installed.
  const auto failure = [&](const std::vector<std::string>& have, const char* configured) {
    try {
      odbc::choose_driver(have, configured, library_of, false, check);
    } catch (const odbc::DatabaseError& e) {
      EXPECT_EQ(e.kind(), odbc::ErrorKind::DriverMissing);
      EXPECT_EQ(e.known_names(), have);
      return odbc::to_string(e.cause()) + ": " + e.what();
    }
    return std::string("no error");
  };
  EXPECT_EQ(failure(installed, "No Such Driver"),
            "DriverMissing: The ODBC driver \"No Such Driver\" is not installed. Installed drivers: \"FreeTDS\", "
            "\"FreeTDS ODBC\", \"ODBC Driver 17 for SQL Server\"");
  EXPECT_EQ(failure({"PostgreSQL", "ODBC Driver 18 for SQL Server"}, ""),
            "DriverMissing: No usable ODBC driver for SQL Server is installed. Installed drivers: \"PostgreSQL\" "
            "(psqlodbcw.so), \"ODBC Driver 18 for SQL Server\" (/gone/libmsodbcsql-18.so); \"ODBC Driver 18 for SQL "
            "Server\" (/gone/libmsodbcsql-18.so): file not found");
  // A configured one is not loaded ahead of the connect, which tells what fails.
  EXPECT_EQ(odbc::choose_driver({"ODBC Driver 18 for SQL Server"}, "odbc driver 18 for sql server", library_of, false,
                                check)
                .library,
            "/gone/libmsodbcsql-18.so");
}

}  // namespace
