// Step 10 of the run through the real binary: each way a connection fails gives its code.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "integration/export_runs.h"
#include "integration/test_server.h"
#include "support/batch_log.h"
#include "support/quelvo_run.h"

namespace {

using testsupport::crlf_lines;
using testsupport::ErpsimOptions;
using testsupport::ErpsimServer;
using testsupport::TestServer;
using testsupport::IniKeys;
using testsupport::QuelvoInstall;
using testsupport::with_setting;
using testsupport::expect_connected;
using testsupport::run_export;
using testsupport::run_line;

TEST(Connect, EachFailureGivesItsCode) {
  TestServer server;
  const IniKeys ok = server.ini();
  EXPECT_EQ(run_line(with_setting(ok, "Password", "wrong")), "ERROR;23;Chybně zadané přihlašovací jméno nebo heslo v Quelvo.ini");
  EXPECT_EQ(run_line(with_setting(ok, "Databaze", "NoSuchDb")), "ERROR;24;Chybný název databáze v Quelvo.ini");
  // A name FreeTDS gets beside the connection string fails the same way.
  EXPECT_EQ(run_line(with_setting(ok, "Databaze", "No};Such")), "ERROR;24;Chybný název databáze v Quelvo.ini");
  EXPECT_EQ(run_line(with_setting(ok, "Server", "127.0.0.1,1")), "ERROR;21;Chybný název serveru v Quelvo.ini");
  EXPECT_EQ(run_line(with_setting(ok, "Server", "no-such-host.invalid")), "ERROR;21;Chybný název serveru v Quelvo.ini");
  // A driver that is not installed: the message, wrapped, with code 999.
  IniKeys missing = ok;
  missing.push_back({"Ovladac", "No Such Driver"});
  const std::string line = run_line(missing);
  EXPECT_EQ(line.rfind("ERROR;999;Na lokálním počítači není nainstalován SQL Server Native Client.,(", 0), 0u) << line;
}

TEST(Connect, SilentServerGivesCode22AfterTheFiveSecondLoginTimeout) {
  TestServer server({"--silent-login"});
  if (server.skipped()) return;
  QuelvoInstall q;
  q.write_ini(server.ini());
  auto r = q.run({"-action", "molvarr-currencies"});
  auto lines = crlf_lines(r.out);
  ASSERT_EQ(lines.size(), 1u) << r.out;
  EXPECT_EQ(lines[0].rfind("ERROR;22;", 0), 0u) << lines[0];
  // About 5 s, not the 15 s default; not a timing assertion on speed, a check of the setting.
  EXPECT_LT(r.elapsed.count(), 12000);
}

TEST(Connect, ServerRecordsTheApplicationNameQuelvo) {
  TestServer server;
  if (!server.logs_batches()) GTEST_SKIP() << "only erpsim logs the application name of each batch";
  QuelvoInstall q;
  q.write_ini(server.ini());
  q.run({"-action", "molvarr-currencies"});
  auto batches = testsupport::parse_batch_log(server.log_text());
  ASSERT_FALSE(batches.empty());
  for (const auto& b : batches) EXPECT_EQ(b.application, "Quelvo");
}


TEST(Connect, NamedInstanceIsFoundThroughTheBrowserInEveryForm) {
  ErpsimServer server(ErpsimOptions{{"--demo"}, true, "ERP"});
  const std::string host = server.host();
  const IniKeys ok = testsupport::default_ini(server.server_value());
  for (const std::string& value : std::vector<std::string>{host + "\\ERP", host + "\\erp", "tcp:" + host + "\\ERP",
                                   // a port given with the instance wins, as with SQL Server's tools
                                   host + "\\NOSUCH," + std::to_string(server.port()),
                                   "tcp:" + server.server_value()}) {
    expect_connected(run_export(with_setting(ok, "Server", value)), value);
  }
}

TEST(Connect, UnknownInstanceOrNoBrowserGivesCode21WithinTheLoginTimeout) {
  ErpsimServer server(ErpsimOptions{{}, false, "ERP"});
  const IniKeys ok = testsupport::default_ini(server.server_value());
  // 127.0.0.1 has no browser: the refusal comes back at once.
  for (const std::string& value : std::vector<std::string>{server.host() + "\\NOSUCH", "127.0.0.1\\ERP",
                                                          "no-such-host.invalid\\ERP", "host,notaport"}) {
    auto r = run_export(with_setting(ok, "Server", value));
    EXPECT_EQ(r.out, "ERROR;21;Chybný název serveru v Quelvo.ini\r\n") << value;
    // Within the 5-second login time-out, not FreeTDS's own 16-second lookup.
    EXPECT_LT(r.elapsed.count(), 5000) << value;
  }
}

TEST(Connect, EveryPasswordLoginAndDatabaseReachesTheServerAsWritten) {
  const struct {
    std::string login, password, database;
  } cases[] = {
      {"quelvo", "a}b", "ERP"},
      {"quelvo", "a=b;c}d{e", "E;R=P"},
      {"quelvo", "{x}", "{ERP}"},
      {"quelvo", "x}", "E}RP"},
      {" lead", "trail ", " both "},
      {"Příliš", "žluťoučký kůň", "Účetnictví"},
      {"a;b", "}{", "x}}y"},
      {"q", ";", "{a;b"},
      // FreeTDS 1.3 cannot read "};" in the connection string: the database goes beside it.
      {"quelvo", "x", "a};b"},
      {"quelvo", "x", "}};"},
      {"quelvo", "x", " {E};R=P} "},
  };
  for (const auto& c : cases) {
    ErpsimServer server(ErpsimOptions{{"--demo", "--login", c.login, "--password", c.password, "--database", c.database}});
    IniKeys ini = testsupport::default_ini(server.server_value());
    ini = with_setting(with_setting(with_setting(ini, "Login", c.login), "Password", c.password), "Databaze", c.database);
    expect_connected(run_export(ini), c.login + "/" + c.password + "/" + c.database);
    // ... and a wrong one is still refused.
    EXPECT_EQ(run_line(with_setting(ini, "Password", c.password + "x")),
              "ERROR;23;Chybně zadané přihlašovací jméno nebo heslo v Quelvo.ini") << c.password;
  }
}

// What FreeTDS 1.3 cannot be given exactly is refused with a message that says why, before
// anything reaches the server.
TEST(Connect, ValuesTheDriverCannotTakeAreRefusedClearly) {
  ErpsimServer server(ErpsimOptions{{"--demo"}});
  const IniKeys ok = testsupport::default_ini(server.server_value());
  const struct {
    std::string key, value, message;
  } cases[] = {
      {"Password", "a};b", "The FreeTDS ODBC driver cannot take a PWD that contains \"}\" followed by a semicolon"},
      {"Login", " q}; ", "The FreeTDS ODBC driver cannot take a UID that contains \"}\" followed by a semicolon"},
      {"Databaze", "Účet};",
       "The FreeTDS ODBC driver cannot take a DATABASE that contains \"}\" followed by a semicolon and letters outside "
       "ASCII"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(run_line(with_setting(ok, c.key, c.value)), "ERROR;999;" + c.message) << c.value;
  }
}

TEST(Connect, OnlyTheSettingsFileConfiguresTheConnection) {
  ErpsimServer server(ErpsimOptions{{"--demo"}});
  testsupport::TempDir home;
  // A user's files and variables that would each redirect or break the connection.
  const std::string conf = "[global]\n\tport = 1\n\ttds version = 5.0\n\ttext size = 10\n"
                           "[127.0.0.1]\n\thost = no-such-host.invalid\n\tport = 1\n";
  testsupport::write_file(home.path() / "freetds.conf", conf);
  std::filesystem::create_directories(home.path() / "etc");
  testsupport::write_file(home.path() / "etc" / "freetds.conf", conf);
  testsupport::write_file(home.path() / ".odbc.ini", "[DEFAULT]\nDriver=FreeTDS\nServer=no-such-host.invalid\nPort=1\n");
  const std::map<std::string, std::string> env = {
      {"TDSVER", "5.0"},          {"TDSPORT", "1"},
      {"TDSHOST", "no-such-host.invalid"},
      {"TDSQUERY", "elsewhere"},  {"DSQUERY", "elsewhere"},
      {"FREETDSCONF", (home.path() / "freetds.conf").string()},
      {"FREETDS", home.path().string()},
      {"HOME", home.path().string()},
      {"ODBCINI", (home.path() / ".odbc.ini").string()},
  };
  expect_connected(run_export(testsupport::default_ini(server.server_value()), env), "user settings");
}

}  // namespace
