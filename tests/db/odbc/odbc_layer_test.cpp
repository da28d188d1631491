#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "db/odbc/connection.h"
#include "db/odbc/driver.h"
#include "db/odbc/field.h"
#include "db/odbc/odbc_error.h"
#include "db/odbc/server_address.h"
#include "db/odbc/wide_text.h"

namespace {

// The records as the drivers really report each condition (FreeTDS 1.3.17 against erpsim,
// Microsoft's drivers from their documentation), what each means and what an operator is
// told it was.
TEST(ClassifyError, EachConditionAsTheDriversReportIt) {
  using K = odbc::ErrorKind;
  using C = odbc::Cause;
  struct Case {
    const char* condition;
    std::vector<odbc::DiagRecord> records;
    bool dead;
    K kind;
    C cause;
  };
  const odbc::DiagRecord unable{"08001", 0, "Unable to connect to data source"};
  const odbc::DiagRecord eof{"01000", 20017, "Unexpected EOF from the server"};
  const Case cases[] = {
      {"FreeTDS: port closed", {{"08S01", 20009, "Unable to connect: Adaptive Server is unavailable or does not exist"}, unable},
       false, K::ServerUnreachable, C::ConnectionRefused},
      {"FreeTDS: unknown host", {unable, {"01000", 20013, "Unknown host machine name."}}, false, K::ServerUnreachable,
       C::UnknownHost},
      {"FreeTDS: silent server", {{"HYT00", 0, "Timeout expired"}, unable}, false, K::Timeout, C::LoginTimeout},
      {"FreeTDS: wrong password", {{"42000", 18456, "Login failed for user 'quelvo'."}, unable}, false,
       K::LoginRefused, C::LoginRefused},
      {"FreeTDS: unknown database",
       {{"42000", 18456, "Login failed for user 'quelvo'."},
        {"42000", 4060, "Cannot open database \"NoDb\" requested by the login. The login failed."}, unable},
       false, K::DatabaseUnavailable, C::DatabaseUnavailable},
      {"FreeTDS: dropped right after the login was answered",
       {unable, eof, {"01000", 5703, "Changed language setting to us_english."},
        {"01000", 5701, "Changed database context to 'ERP'."}},
       false, K::ConnectionLost, C::ConnectionLost},
      {"FreeTDS: the server speaks no TDS 7.4 (it hangs up)",
       {unable, eof, {"01000", 20002, "Adaptive Server connection failed"}}, false, K::ConnectionLost,
       C::ConnectionLost},
      {"FreeTDS: dropped during the login", {{"01000", 20002, "Adaptive Server connection failed"}, unable}, false,
       K::ConnectionLost, C::ConnectionLost},
      {"FreeTDS: nothing but the generic report", {unable}, false, K::Other, C::Unknown},
      {"FreeTDS: closed during a statement", {eof}, true, K::ConnectionLost, C::ConnectionLost},
      {"FreeTDS: reset during a statement", {{"HY000", 0, "Read from the server failed"}}, true, K::ConnectionLost,
       C::ConnectionLost},
      {"FreeTDS: a reply that never came, its cancel unanswered", {{"HYT00", 0, "Timeout expired"}, eof}, true,
       K::Timeout, C::LoginTimeout},
      {"lock time-out", {{"HY000", 1222, "Lock request time out period exceeded."}}, false, K::Other, C::LockTimeout},
      {"Microsoft: connection refused", {{"08001", 10061, "TCP Provider: No connection could be made"}}, false,
       K::ServerUnreachable, C::ConnectionRefused},
      {"Microsoft: no answer", {{"08001", 10060, "TCP Provider: A connection attempt failed"}}, false,
       K::ServerUnreachable, C::NoAnswer},
      {"Microsoft: unknown host", {{"08001", 11001, "TCP Provider: No such host is known."}}, false,
       K::ServerUnreachable, C::UnknownHost},
      {"Microsoft: unknown instance",
       {{"08001", -1, "SQL Server Network Interfaces: Error Locating Server/Instance Specified [xFFFFFFFF]. "}}, false,
       K::ServerUnreachable, C::InstanceUnknown},
      {"Microsoft: another network reason", {{"08001", 53, "Named Pipes Provider: Could not open a connection"}}, false,
       K::ServerUnreachable, C::Unknown},
      {"Native Client: named pipes",
       {{"08001", 53, "Named Pipes Provider: Could not open a connection to SQL Server [53]. "}}, false,
       K::ServerUnreachable, C::ConnectionRefused},
      {"Microsoft: login time-out", {{"HYT00", 0, "Login timeout expired"}}, false, K::Timeout, C::LoginTimeout},
      {"Native Client: login time-out",
       {{"08001", 0, "Unable to complete login process due to delay in opening server connection"}}, false,
       K::Timeout, C::LoginTimeout},
      {"Microsoft: wrong password", {{"28000", 18456, "Login failed for user 'q'."}}, false, K::LoginRefused,
       C::LoginRefused},
      {"Microsoft: connection lost", {{"08S01", 0, "Communication link failure"}}, false, K::ConnectionLost,
       C::ConnectionLost},
      {"driver not installed", {{"IM002", 0, "Data source name not found and no default driver specified"}}, false,
       K::DriverMissing, C::DriverMissing},
      {"driver library missing", {{"01000", 0, "Can't open lib 'libx.so' : file not found"}}, false,
       K::DriverMissing, C::DriverNotLoadable},
      {"Windows: driver library missing", {{"IM003", 160, "Specified driver could not be loaded"}}, false,
       K::DriverMissing, C::DriverNotLoadable},
      {"statement error", {{"42S02", 208, "Invalid object name 'x'."}}, false, K::Other, C::Unknown},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(odbc::classify_error(c.records, c.dead), c.kind) << c.condition;
    EXPECT_EQ(odbc::to_string(odbc::classify_cause(c.records, c.dead)), odbc::to_string(c.cause)) << c.condition;
  }
}

// A time-out is the login's while connecting and a reply's after; what the caller knows
// better replaces the cause, never the kind (which decides the result line).
TEST(DatabaseError, CauseTakesWhatTheCallerKnows) {
  const odbc::DatabaseError timeout("Timeout expired", {{"HYT00", 0, "Timeout expired"}});
  EXPECT_EQ(timeout.cause(), odbc::Cause::ReplyTimeout);
  EXPECT_EQ(timeout.with_target({"erp", 1433, "", 5}).cause(), odbc::Cause::LoginTimeout);
  const odbc::DatabaseError refused("x", {{"08S01", 20009, "Unable to connect"}});
  EXPECT_EQ(refused.with_cause(odbc::Cause::NoAnswer).cause(), odbc::Cause::NoAnswer);
  EXPECT_EQ(refused.with_cause(odbc::Cause::DriverNotRecognised).kind(), odbc::ErrorKind::ServerUnreachable);
  EXPECT_EQ(odbc::DatabaseError("x", odbc::Cause::BrowserSilent).kind(), odbc::ErrorKind::ServerUnreachable);
}

TEST(DatabaseError, DatabaseErrorOutranksTheLoginFailureThatFollowsIt) {
  const odbc::DatabaseError e("x", {{"42000", 4060, "Cannot open database \"X\" requested by the login. The login failed."},
                         {"42000", 18456, "Login failed for user 'q'."}});
  EXPECT_EQ(e.kind(), odbc::ErrorKind::DatabaseUnavailable);
  EXPECT_EQ(e.native_error(), 4060);
  EXPECT_EQ(e.sql_state(), "42000");
}

TEST(DatabaseError, MessageJoinsErrorsAndDropsWarningsAndRepeats) {
  EXPECT_EQ(odbc::join_messages({{"01000", 5701, "Changed database context"},
                          {"42000", 4060, "Cannot open database."},
                          {"42000", 18456, "Login failed."},
                          {"42000", 18456, "Login failed."}}),
            "Cannot open database. Login failed.");
  EXPECT_EQ(odbc::join_messages({{"01000", 20017, "Unexpected EOF from the server"}}), "Unexpected EOF from the server");
  EXPECT_EQ(odbc::join_messages({{"08001", 0, "Unable to connect to data source"},
                          {"01000", 20013, "Unknown host machine name."}}),
            "Unable to connect to data source Unknown host machine name.");
}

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

TEST(ServerAddress, TheFormsOfSqlServersTools) {
  const struct {
    std::string server;
    std::string host;
    std::optional<int> port;
    std::string instance;
  } cases[] = {
      {"erp-sql", "erp-sql", std::nullopt, ""},
      {"erp-sql,1533", "erp-sql", 1533, ""},
      {"erp-sql\\ERP", "erp-sql", std::nullopt, "ERP"},
      {"erp-sql\\ERP,1533", "erp-sql", 1533, "ERP"},
      {"tcp:erp-sql,1533", "erp-sql", 1533, ""},
      {"TCP:erp-sql\\ERP", "erp-sql", std::nullopt, "ERP"},
      {"(local)", "localhost", std::nullopt, ""},
      {"(LOCAL)\\ERP", "localhost", std::nullopt, "ERP"},
      {".", "localhost", std::nullopt, ""},
      {".\\ERP", "localhost", std::nullopt, "ERP"},
      {"localhost,1433", "localhost", 1433, ""},
      {"localhost\\ERP", "localhost", std::nullopt, "ERP"},
      {"10.1.2.3,65535", "10.1.2.3", 65535, ""},
  };
  for (const auto& c : cases) {
    const auto a = odbc::parse_server_address(c.server);
    ASSERT_TRUE(a) << c.server;
    EXPECT_EQ(a->host, c.host) << c.server;
    EXPECT_EQ(a->port, c.port) << c.server;
    EXPECT_EQ(a->instance, c.instance) << c.server;
  }
  for (const char* bad : {"", "tcp:", ",1433", "\\ERP", "host\\", "host,", "host,0", "host,65536", "host,14x3",
                          "host,-1"}) {
    EXPECT_FALSE(odbc::parse_server_address(bad)) << bad;
  }
}

TEST(ServerAddress, InstancesOfTheBrowsersAnswer) {
  auto answer = [](const std::string& text) {
    return std::string("\x05") + static_cast<char>(text.size() & 0xff) + static_cast<char>(text.size() >> 8) + text;
  };
  using Instances = std::vector<odbc::BrowserInstance>;
  const struct {
    std::string answer;
    Instances instances;
  } cases[] = {
      {answer("ServerName;S;InstanceName;OTHER;IsClustered;No;Version;16.0;tcp;1500;;"
              "ServerName;S;InstanceName;ERP;IsClustered;No;Version;16.0;np;\\\\S\\pipe;tcp;50123;;"),
       Instances{{"OTHER", 1500}, {"ERP", 50123}}},
      // An instance that listens on named pipes only has no TCP port to connect to.
      {answer("ServerName;S;InstanceName;ERP;np;\\\\S\\pipe;;"), Instances{{"ERP", std::nullopt}}},
      {answer("ServerName;S;InstanceName;ERP;tcp;99999;;"), Instances{{"ERP", std::nullopt}}},
      {"\x04junk", Instances{}},
      {"", Instances{}},
  };
  for (const auto& c : cases) EXPECT_EQ(odbc::browser_instances(c.answer), c.instances) << c.answer;
}

// SQLWCHAR carries the codec's text (its rules: tests/text/unicode_test.cpp) both ways, bad
// input replaced as everywhere; a read appends to what its buffer holds.
TEST(WideText, CarriesTheCodecsTextInSqlwchar) {
  const std::string czech = "Příliš žluťoučký kůň \xF0\x9F\x98\x80";
  EXPECT_EQ(odbc::from_wide(odbc::to_wide(czech)), czech);
  EXPECT_EQ(odbc::to_wide("\xF0\x9F\x98\x80"), (odbc::WideText{0xD83D, 0xDE00}));
  EXPECT_EQ(odbc::to_wide("a\xC3"), (odbc::WideText{u'a', 0xFFFD}));
  const SQLWCHAR lone[] = {0xD800, u'x'};
  EXPECT_EQ(odbc::from_wide(lone, 2), "\xEF\xBF\xBDx");
  std::string out = "kept;";
  odbc::append_from_wide(out, lone, 2);
  odbc::append_from_wide(out, lone, 0);
  EXPECT_EQ(out, "kept;\xEF\xBF\xBDx");
}

TEST(UnixSeconds, MillisecondRoundingThenTruncationTowards1970) {
  struct Case {
    odbc::SqlTimestamp t;
    std::int64_t expected;
  };
  const Case cases[] = {
      {{1970, 1, 1, 2, 0, 0, 0}, 7200},
      {{2020, 1, 1, 2, 0, 0, 0}, 1577844000},
      {{1970, 1, 1, 0, 0, 0, 0}, 0},
      {{1969, 12, 31, 23, 59, 59, 0}, -1},
      {{1969, 12, 31, 23, 59, 59, 500000000}, 0},
      {{2024, 2, 29, 12, 0, 59, 999600000}, 1709208060},  // rounds up to the next second
      {{2024, 2, 29, 12, 0, 59, 999400000}, 1709208059},
  };
  for (const Case& c : cases) EXPECT_EQ(odbc::unix_seconds(c.t), c.expected) << c.t.year;
}

TEST(Field, ConversionsAndTheirErrors) {
  const odbc::ColumnDesc col{"c", odbc::FieldKind::WideText};
  const odbc::FieldValue text = std::string(" 42 "), bad = std::string("4x"), big = std::int64_t{1} << 40,
                   null = std::monostate{};
  EXPECT_EQ(odbc::Field(col, text).as_int32(), 42);
  EXPECT_THROW(odbc::Field(col, bad).as_int32(), text::ConvertError);
  EXPECT_THROW(odbc::Field(col, big).as_int32(), text::ConvertError);
  EXPECT_EQ(odbc::Field(col, big).as_int64(), std::int64_t{1} << 40);
  EXPECT_EQ(odbc::Field(col, null).as_int32(), 0);
  EXPECT_EQ(odbc::Field(col, null).as_string(), "");
}

}  // namespace
