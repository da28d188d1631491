// Which driver a run takes, and how: the order of the known drivers, the registered names and
// files of FreeTDS, and the values a driver's grammar cannot carry.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "integration/export_runs.h"
#include "integration/test_server.h"
#include "support/golden_batches.h"
#include "support/idle_listener.h"
#include "support/quelvo_run.h"

namespace {

using testsupport::crlf_lines;
using testsupport::ErpsimOptions;
using testsupport::ErpsimServer;
using testsupport::IniKeys;
using testsupport::QuelvoInstall;
using testsupport::with_setting;
using testsupport::expect_connected;
using testsupport::freetds_library;
using testsupport::run_export;
using testsupport::run_line;

// Without a configured driver, the first of the known order that the driver manager lists
// and that loads is used, wherever it stands in odbcinst.ini, and then any driver that
// FreeTDS's library stands behind; the list's own [ODBC] section is no driver.
TEST(Connect, WithoutAConfiguredDriverTheFirstUsableOfTheKnownOrderIsUsed) {
  ErpsimServer server(ErpsimOptions{{"--demo"}});
  const std::string freetds = "[FreeTDS]\nDriver=libtdsodbc.so\n";
  const std::string missing_driver17 = "[ODBC Driver 17 for SQL Server]\nDriver=/nonexistent/libmsodbcsql-17.so\n";
  struct Case {
    std::string odbcinst;
    std::string line;  // empty: connects
  } cases[] = {
      {"[ODBC]\nTrace=No\n[PostgreSQL]\nDriver=/nonexistent/psqlodbcw.so\n" + freetds, ""},
      // Registered in another letter case, or under a name of its own: still found.
      {"[freetds]\nDriver=libtdsodbc.so\n", ""},
      {"[TDS]\nDriver=libtdsodbc.so\n", ""},
      // Chosen before FreeTDS, and not loadable: passed over.
      {freetds + missing_driver17, ""},
      // None usable: the Native Client text, then what is installed.
      {"[PostgreSQL]\nDriver=/nonexistent/psqlodbcw.so\n" + missing_driver17,
       "ERROR;999;Na lokálním počítači není nainstalován SQL Server Native Client.,(No usable ODBC driver for SQL "
       "Server is installed. Installed drivers: \"PostgreSQL\" (/nonexistent/psqlodbcw.so), \"ODBC Driver 17 for SQL "
       "Server\" (/nonexistent/libmsodbcsql-17.so), \"ODBC Driver 17 for SQL Server\" (/nonexistent/libmsodbcsql-17.so): "
       "/nonexistent/libmsodbcsql-17.so: cannot open shared object file: No such file or directory. Ovladac in "
       "Quelvo.ini names the driver to use)"},
  };
  for (const auto& c : cases) {
    testsupport::TempDir sysini;
    testsupport::write_file(sysini.path() / "odbcinst.ini", c.odbcinst);
    const auto r = run_export(testsupport::default_ini(server.server_value()), {{"ODBCSYSINI", sysini.path().string()}});
    if (c.line.empty()) {
      expect_connected(r, c.odbcinst);
    } else {
      EXPECT_EQ(r.out, c.line + "\r\n") << c.odbcinst;
    }
  }
}

// A driver of the default order that does not load is passed over, and the run log says which
// was taken instead and why not the first.
TEST(Connect, TheRunLogNamesADriverPassedOverAndTheOneTaken) {
  ErpsimServer server(ErpsimOptions{{"--demo"}});
  testsupport::TempDir sysini;
  testsupport::write_file(sysini.path() / "odbcinst.ini", "[FreeTDS]\nDriver=libtdsodbc.so\n[ODBC Driver 18 for SQL "
                                                          "Server]\nDriver=/nonexistent/libmsodbcsql-18.so\n");
  QuelvoInstall q;
  IniKeys ini = testsupport::default_ini(server.server_value());
  ini.push_back({"Log", "quelvo.log"});
  q.write_ini(ini);
  const auto r = q.run({"-action", "molvarr-currencies"}, "C.UTF-8", {{"ODBCSYSINI", sysini.path().string()}});
  expect_connected(r, "Driver 18 not loadable");
  const std::string log = testsupport::read_file(q.dir() / "quelvo.log");
  EXPECT_NE(log.find(R"x( driver="FreeTDS (libtdsodbc.so)" passed-over="\"ODBC Driver 18 for SQL Server\" )x"
                     R"x((/nonexistent/libmsodbcsql-18.so): /nonexistent/libmsodbcsql-18.so: cannot open)x"),
            std::string::npos)
      << log;
}

// The driver is known by the library its name leads to: FreeTDS in every spelling, under
// another registered name, or named by its file, is given FreeTDS's connection string and
// called directly (unixODBC is never loaded); each exports the same lines.
TEST(Connect, EveryNameOfTheFreeTdsLibraryExportsTheSameLines) {
  const std::filesystem::path library = freetds_library();
  if (library.empty()) GTEST_SKIP() << "no libtdsodbc.so in /usr/lib/*/odbc";
  ErpsimServer server(ErpsimOptions{{"--demo"}});
  testsupport::TempDir sysini;
  testsupport::write_file(sysini.path() / "odbcinst.ini",
                          "[FreeTDS]\nDriver=libtdsodbc.so\n[FreeTDS ODBC]\nDriver=" + library.string() + "\n");
  const std::map<std::string, std::string> env = {{"ODBCSYSINI", sysini.path().string()}, {"LD_DEBUG", "files"}};
  const IniKeys ini = testsupport::default_ini(server.server_value());
  const auto unnamed = run_export(ini, env);
  expect_connected(unnamed, "no Ovladac");
  for (const std::string& name : {std::string("FreeTDS"), std::string("freetds"), std::string("FREETDS odbc"),
                                  library.string(), std::string("libtdsodbc.so")}) {
    IniKeys named = ini;
    named.push_back({"Ovladac", name});
    const auto r = run_export(named, env);
    EXPECT_EQ(r.out, unnamed.out) << name;
    EXPECT_EQ(r.err.find("libodbc.so"), std::string::npos) << name << ": went through the driver manager";
  }
}

// Where a braced value ends at the first "}" (Native Client, Windows' "SQL Server", a
// driver of unknown kind), a value holding one is refused with a line naming its key and
// nothing is sent; Microsoft's ODBC Driver doubles it. The drivers are known by their
// library's file name, so registering names for files that do not exist shows each family.
TEST(Connect, ClosingBraceIsRefusedWhereTheDriversGrammarHasNoEscapeForIt) {
  testsupport::IdleListener listener;
  testsupport::TempDir sysini;
  testsupport::write_file(sysini.path() / "odbcinst.ini",
                          "[SQL Server Native Client 11.0]\nDriver=/nonexistent/sqlncli11.dll\n"
                          "[SQL Server]\nDriver=/nonexistent/SQLSRV32.DLL\n"
                          "[Other Driver]\nDriver=/nonexistent/libother.so\n"
                          "[ODBC Driver 18 for SQL Server]\nDriver=/nonexistent/libmsodbcsql-18.3.so.2.1\n");
  const std::string refused = "ERROR;17;V Quelvo.ini souboru nelze použít hodnotu klíče ";
  const struct {
    std::string driver, key, value, line;
  } cases[] = {
      {"SQL Server Native Client 11.0", "Password", "a}b", refused + "Password: ovladač ODBC v ní nepřijme znak }"},
      {"sql server", "Login", "}", refused + "Login: ovladač ODBC v ní nepřijme znak }"},
      {"Other Driver", "Databaze", "E}RP", refused + "Databaze: ovladač ODBC v ní nepřijme znak }"},
      // Doubled: the value goes on to the driver, whose library is missing here.
      {"ODBC Driver 18 for SQL Server", "Password", "a}b",
       "ERROR;999;Na lokálním počítači není nainstalován SQL Server Native Client.,(Can't open lib "
       "'/nonexistent/libmsodbcsql-18.3.so.2.1' : file not found. Ovladac in Quelvo.ini names the driver to use)"},
  };
  for (const auto& c : cases) {
    IniKeys ini = with_setting(testsupport::default_ini(listener.server_value()), c.key, c.value);
    ini.push_back({"Ovladac", c.driver});
    EXPECT_EQ(run_export(ini, {{"ODBCSYSINI", sysini.path().string()}}).out, c.line + "\r\n") << c.driver;
  }
  EXPECT_EQ(listener.connections(), 0);
}

// FreeTDS is called without the driver manager, from the file odbcinst.ini names for it,
// looked for as unixODBC looks; a file that does not load leaves the calls to the driver
// manager, whose message names the file.
TEST(Connect, FreeTdsIsLoadedFromTheFileOdbcinstIniNames) {
  const std::filesystem::path installed = freetds_library();
  if (installed.empty()) GTEST_SKIP() << "no libtdsodbc.so in /usr/lib/*/odbc";
  ErpsimServer server(ErpsimOptions{{"--demo"}});
  IniKeys ini = testsupport::default_ini(server.server_value());
  ini.push_back({"Ovladac", "FreeTDS"});
  const std::string missing = "/nonexistent/libtdsodbc.so";
  struct Case {
    std::string odbcinst;
    bool connects;
  } cases[] = {
      {"[FreeTDS]\nDriver=libtdsodbc.so\n", true},  // beside unixODBC's libraries, in odbc/
      {"[FreeTDS]\nDriver=" + installed.string() + "\n", true},
      {"[FreeTDS]\nDriver64=" + installed.string() + "\nDriver=" + missing + "\n", true},
      {"[FreeTDS]\nDriver=" + missing + "\n", false},
  };
  for (const auto& c : cases) {
    testsupport::TempDir sysini;
    testsupport::write_file(sysini.path() / "odbcinst.ini", c.odbcinst);
    // The loader's list of the files it opens shows whether unixODBC was loaded.
    const auto r = run_export(ini, {{"ODBCSYSINI", sysini.path().string()}, {"LD_DEBUG", "files"}});
    if (c.connects) {
      expect_connected(r, c.odbcinst);
      EXPECT_EQ(r.err.find("libodbc.so"), std::string::npos) << c.odbcinst;
    } else {
      EXPECT_EQ(r.out.rfind("ERROR;", 0), 0u) << r.out;
      EXPECT_NE(r.out.find(missing), std::string::npos) << r.out;
    }
  }
}

TEST(Connect, DriverDumpStaysAvailableForSupport) {
  ErpsimServer server;
  testsupport::TempDir dir;
  const auto dump = dir.path() / "tds.dump";
  auto r = run_export(testsupport::default_ini(server.server_value()), {{"TDSDUMP", dump.string()}});
  EXPECT_EQ(r.out.find("ERROR;"), std::string::npos) << r.out;
  EXPECT_TRUE(std::filesystem::exists(dump));
}

// The session options travel with each action's first statement; a server that refuses one
// fails the run as a failed open does: one line, nothing of the action written or done. The
// cases: the first option (the batch goes on after it), one after XACT_ABORT (the batch
// ends there), and the text size, the last line before the statement.
TEST(Connect, OptionRefusedByTheServerIsAFailedOpenForEveryAction) {
  const std::string order =
      testsupport::golden_batch_file("existing_place_ordinary_lines.xml");
  for (const char* option : {"NOCOUNT", "LOCK_TIMEOUT", "TEXTSIZE"}) {
    SCOPED_TRACE(option);
    ErpsimServer server(ErpsimOptions{{"--demo", "--refuse-option", option}});
    QuelvoInstall q;
    q.write_ini(with_setting(with_setting(testsupport::default_ini(server.server_value()), "RadaTPV", "TPV"),
                             "RadaDok", "100"));
    const std::string line = std::string("ERROR;999;'") + option + "' is not a recognized SET option.";
    EXPECT_EQ(crlf_lines(q.run({"-action", "molvarr-currencies"}).out), std::vector<std::string>{line});
    EXPECT_EQ(crlf_lines(q.run({"-action", "new-order", "-file", q.write("order.xml", order).string()}).out),
              std::vector<std::string>{line});
  }
}

TEST(Connect, ConnectionLostAfterTheServerAnsweredIsNotABadServerName) {
  // The connection closes at its first batch, right after a successful login.
  ErpsimServer server(ErpsimOptions{{"--drop-at-batch", "1", "--drop-every"}});
  const std::string line = run_line(testsupport::default_ini(server.server_value()));
  EXPECT_EQ(line.rfind("ERROR;999;", 0), 0u) << line;
  EXPECT_NE(line.find("Unexpected EOF from the server"), std::string::npos) << line;
}

}  // namespace
