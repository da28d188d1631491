#include <gtest/gtest.h>

#include <string>

#include "db/odbc/connection.h"
#include "db/odbc/driver.h"
#include "db/odbc/odbc_error.h"

namespace {

odbc::Driver driver_of(const char* name, const char* library) { return odbc::describe_driver(name, library); }

odbc::ConnectParams params_of(std::string server, std::string database, std::string user, std::string password,
                           bool trusted = false) {
  odbc::ConnectParams p;
  p.server = odbc::ServerName(std::move(server));
  p.database = std::move(database);
  p.user = std::move(user);
  p.password = std::move(password);
  p.trusted = trusted;
  return p;
}

TEST(Driver, ConnectionStringPerDriverFamily) {
  odbc::ConnectParams p;
  p.server = odbc::ServerName("ignored: the caller resolves it");
  p.database = "ERP";
  p.user = "sa";
  p.password = "a;b}c";
  p.application = "Quelvo";
  EXPECT_EQ(odbc::build_connection_string(driver_of("freetds", "libtdsodbc.so"), p, "srv", 1433).text,
            "DRIVER={freetds};SERVER={srv};Port=1433;DATABASE={ERP};UID={sa};PWD={a;b}c};APP={Quelvo};"
            "TDS_Version=7.4;ClientCharset=UTF-8;PacketSize=16383;Encryption=request;");
  // Named in another case: still Driver 18, which needs Encrypt=Optional.
  EXPECT_EQ(odbc::build_connection_string(driver_of("odbc driver 18 for sql server", "C:\\x\\msodbcsql18.dll"), p,
                                          "srv", 50123)
                .text,
            "DRIVER={odbc driver 18 for sql server};SERVER={tcp:srv,50123};DATABASE={ERP};UID={sa};PWD={a;b}}c};"
            "APP={Quelvo};MARS_Connection=no;AutoTranslate=no;ConnectRetryCount=0;Encrypt=Optional;");
  EXPECT_EQ(odbc::build_connection_string(driver_of("ODBC Driver 17 for SQL Server", "libmsodbcsql-17.10.so.5.1"), p,
                                          "srv", 1433)
                .text,
            "DRIVER={ODBC Driver 17 for SQL Server};SERVER={tcp:srv,1433};DATABASE={ERP};UID={sa};PWD={a;b}}c};"
            "APP={Quelvo};MARS_Connection=no;AutoTranslate=no;ConnectRetryCount=0;");
  p.trusted = true;
  EXPECT_EQ(odbc::build_connection_string(driver_of("SQL Server Native Client 11.0", "sqlncli11.dll"), p, "host", 1433).text,
            "DRIVER={SQL Server Native Client 11.0};SERVER={tcp:host,1433};DATABASE={ERP};Trusted_Connection=Yes;"
            "APP={Quelvo};MARS_Connection=no;AutoTranslate=no;");
  // A name that FreeTDS's library stands behind gets FreeTDS's form, whatever it is called.
  EXPECT_EQ(odbc::build_connection_string(driver_of("SQL Server", "/usr/lib/odbc/libtdsodbc.so"), p, "host", 1)
                .text.find("SERVER={host};Port=1;"),
            std::string("DRIVER={SQL Server};").size());
}

// A "}" is doubled only where the grammar has that escape; where a braced value ends at the
// first "}", such a value is refused, naming it, before anything is sent.
TEST(Driver, ClosingBraceIsRefusedWhereTheDriverHasNoEscapeForIt) {
  const odbc::Driver no_escape[] = {driver_of("SQL Server Native Client 11.0", "sqlncli11.dll"),
                                    driver_of("SQL Server", "SQLSRV32.dll"), driver_of("Other", "/x/libother.so")};
  const struct {
    odbc::ConnectValue which;
    std::string server, database, user, password;
  } cases[] = {
      {odbc::ConnectValue::Password, "h", "ERP", "sa", "a}b"},
      {odbc::ConnectValue::User, "h", "ERP", "s}a", "x"},
      {odbc::ConnectValue::Database, "h", "E}RP", "sa", "x"},
      {odbc::ConnectValue::Server, "h}o,1433", "ERP", "sa", "x"},
  };
  for (const odbc::Driver& driver : no_escape) {
    for (const auto& c : cases) {
      const odbc::ConnectParams p = params_of(c.server, c.database, c.user, c.password);
      try {
        odbc::check_connect_values(driver, p);
        ADD_FAILURE() << driver.name << " took " << c.password << c.user << c.database << c.server;
      } catch (const odbc::DatabaseError& e) {
        EXPECT_EQ(e.kind(), odbc::ErrorKind::ValueRefused) << driver.name;
        EXPECT_EQ(e.refused_value(), c.which) << driver.name << ": " << e.what();
      }
      EXPECT_NO_THROW(odbc::check_connect_values(driver_of("ODBC Driver 18 for SQL Server", "msodbcsql18.dll"), p));
    }
    // With Windows login, the login and password are not sent.
    const odbc::ConnectParams trusted = params_of("h", "ERP", "s}a", "a}b", true);
    EXPECT_NO_THROW(odbc::check_connect_values(driver, trusted)) << driver.name;
  }
  EXPECT_THROW(odbc::check_connect_values(driver_of("Free}TDS", "libtdsodbc.so"), params_of("h", "ERP", "sa", "x")),
               odbc::DatabaseError);
}

// FreeTDS 1.3 ends a braced value at the first "};" and undoes no doubling; each value is
// written in a form it reads back as it stands (checked end to end in the integration tests).
TEST(Driver, FreeTdsValuesAreWrittenSoThatTheyReadBackExactly) {
  const struct {
    std::string password;
    std::string written;
  } cases[] = {
      {"plain", "PWD={plain};"},
      {"", "PWD={};"},
      {" blanks ", "PWD={ blanks };"},
      {"a;b=c{d", "PWD={a;b=c{d};"},
      {"a}b", "PWD=a}b;"},
      {"x}", "PWD=x};"},
      {"a=b;c}d{e", "PWD={a=b;c}d{e};"},
      {"{x}", "PWD={{x}};"},
  };
  odbc::ConnectParams p;
  for (const auto& c : cases) {
    p.password = c.password;
    const std::string s = odbc::build_connection_string(driver_of("FreeTDS", "libtdsodbc.so"), p, "h", 1).text;
    EXPECT_NE(s.find(";" + c.written), std::string::npos) << s;
  }
  p.password = "a};b";
  EXPECT_THROW(odbc::build_connection_string(driver_of("FreeTDS", "libtdsodbc.so"), p, "h", 1), odbc::DatabaseError);
  EXPECT_NO_THROW(odbc::build_connection_string(driver_of("ODBC Driver 17 for SQL Server", "msodbcsql17.dll"), p, "h", 1));
}

// A database name with "};" cannot go in FreeTDS 1.3's string: connect() sets it as the
// current catalog instead, which carries ASCII only.
TEST(Driver, FreeTdsDatabaseWithBraceSemicolonIsLeftOutOfTheString) {
  odbc::ConnectParams p;
  p.database = " a};b ";
  EXPECT_EQ(odbc::build_connection_string(driver_of("FreeTDS", "libtdsodbc.so"), p, "h", 1).text.find("DATABASE="), std::string::npos);
  EXPECT_NE(odbc::build_connection_string(driver_of("ODBC Driver 17 for SQL Server", "msodbcsql17.dll"), p, "h", 1).text.find(";DATABASE={ a}};b };"),
            std::string::npos);
  p.database = "Účet};";
  EXPECT_THROW(odbc::build_connection_string(driver_of("FreeTDS", "libtdsodbc.so"), p, "h", 1), odbc::DatabaseError);
  p.database = "Účet}";
  EXPECT_NE(odbc::build_connection_string(driver_of("FreeTDS", "libtdsodbc.so"), p, "h", 1).text.find(";DATABASE=Účet};"), std::string::npos);
}

}  // namespace
