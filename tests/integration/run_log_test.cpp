// The operators' run log (settings key Log) and what a run does when its result line
// cannot be written.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "integration/test_server.h"
#include "support/erpsim_server.h"
#include "support/golden_batches.h"
#include "support/name_service.h"
#include "support/quelvo_run.h"

namespace {

using testsupport::crlf_lines;
using testsupport::IniKeys;
using testsupport::QuelvoInstall;
using testsupport::TestServer;

using testsupport::with_setting;

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
    lines.push_back(text.substr(start, nl - start));
  EXPECT_EQ(start, text.size()) << "the log's last line is not ended";
  return lines;
}

std::string order_document() { return testsupport::golden_batch_file("existing_place_ordinary_lines.xml"); }

class RunLog : public ::testing::Test {
 protected:
  RunLog() : server_({"--demo"}) {}

  // The settings that fit the demo rows, with the log named as given.
  IniKeys settings(const std::string& log) const {
    IniKeys keys = with_setting(with_setting(server_.ini(), "RadaTPV", "TPV"), "RadaDok", "100");
    keys.push_back({"Log", log});
    return keys;
  }

  TestServer server_;
  QuelvoInstall install_;
};

TEST_F(RunLog, EachRunAppendsOneLineWithWhatItDid) {
  // A relative name is taken from the program's folder, as Quelvo.ini is.
  install_.write_ini(settings("quelvo.log"));
  auto exported = install_.run({"-action", "molvarr-currencies"});
  const std::size_t rows = crlf_lines(exported.out).size();
  const auto order = install_.write("order.xml", order_document());
  auto imported = install_.run({"-action", "new-order", "-file", order.string()});
  ASSERT_EQ(crlf_lines(imported.out).size(), 1u) << imported.out;
  const std::string ok_line = crlf_lines(imported.out)[0];
  ASSERT_EQ(ok_line.rfind("OK;", 0), 0u) << ok_line;
  install_.run({"-action", "clients"});  // no -t
  install_.write_ini(with_setting(settings("quelvo.log"), "Password", "wrong"));
  install_.run({"-action", "clients", "-t", "0"});

  const auto log = lines_of(testsupport::read_file(install_.dir() / "quelvo.log"));
  ASSERT_EQ(log.size(), 4u);
  const std::string server = server_.server_value();
  const std::string head = R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z pid=\d+ version=\d+\.\d+\.\d+ )";
  const std::string time = R"( time=\d+\.\d{3}s server=)";
  auto quote = [](const std::string& text) { return std::regex_replace(text, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)"); };
  EXPECT_TRUE(std::regex_match(log[0], std::regex(head + "action=molvarr-currencies" + time + quote(server) +
                                                  " rows=" + std::to_string(rows) + " encryption=login")))
      << log[0];
  EXPECT_TRUE(std::regex_match(log[1], std::regex(head + "action=new-order" + time + quote(server) +
                                                  " encryption=login " + quote(ok_line))))
      << log[1];
  EXPECT_TRUE(std::regex_match(log[2], std::regex(head + "action=clients" + time + quote(server) + " ERROR;4;.*"))) << log[2];
  EXPECT_TRUE(std::regex_match(log[3], std::regex(head + "action=clients" + time + quote(server) +
                                                  R"( failure="the server refused the login quelvo: .+" driver=".+" )"
                                                  R"(driver-said=".*Login failed for user.*" ERROR;23;.*)")))
      << log[3];
}

// Opening the log never waits and never goes elsewhere than named: a FIFO nobody reads, a
// device, a link are refused like a folder that does not exist.
TEST_F(RunLog, ALogThatCannotBeWrittenChangesNothingButSaysWhy) {
  install_.write_ini(settings(""));
  const auto without = install_.run({"-action", "molvarr-currencies"});
  const std::string folder = install_.dir().string();
  ASSERT_EQ(::mkfifo((install_.dir() / "fifo").c_str(), 0600), 0);
  std::filesystem::create_symlink(install_.dir() / "elsewhere.log", install_.dir() / "link.log");
  const std::string cannot_open = "quelvo: run log not written: Cannot open file \"";
  const struct {
    std::string log, warning;
  } cases[] = {
      {"/nonexistent-folder/quelvo.log", cannot_open + "/nonexistent-folder/quelvo.log\": No such file or directory\n"},
      {folder, cannot_open + folder + "\": Is a directory\n"},
      {"quelvo.log" + std::string(1, '\0') + "x", "quelvo: no run log: the Log setting holds a NUL character\n"},
      {"fifo", cannot_open + folder + "/fifo\": it is a FIFO that nobody reads\n"},
      {"/dev/full", cannot_open + "/dev/full\": it is not a regular file\n"},
      {"link.log", cannot_open + folder + "/link.log\": it is a symbolic link, which is not followed\n"},
  };
  for (const auto& c : cases) {
    install_.write_ini(settings(c.log));
    const auto with = install_.run({"-action", "molvarr-currencies"});
    EXPECT_EQ(with.out, without.out) << c.log;
    EXPECT_EQ(with.err, c.warning) << c.log;
  }
  EXPECT_FALSE(std::filesystem::exists(install_.dir() / "quelvo.log"));
  EXPECT_FALSE(std::filesystem::exists(install_.dir() / "elsewhere.log"));
}

TEST_F(RunLog, ANewLogIsNotReadableByEveryone) {
  install_.write_ini(settings("quelvo.log"));
  install_.run({"-action", "molvarr-currencies"});
  const auto permissions = std::filesystem::status(install_.dir() / "quelvo.log").permissions();
  EXPECT_EQ(permissions & std::filesystem::perms::others_all, std::filesystem::perms::none);
}

// Every failed connection is logged with what the driver itself reported, while the result
// line keeps its fixed text; no password is written anywhere.
TEST(RunLogOfConnections, KeepsTheDriversOwnWordsAndNeverThePassword) {
  const std::string password = "Tajne-Heslo-7731";
  const std::string wrong = "Spatne-Heslo-5519";
  testsupport::ErpsimServer server(testsupport::ErpsimOptions{{"--demo", "--password", password}});
  testsupport::ErpsimServer dropping(testsupport::ErpsimOptions{{"--password", password, "--drop-at-batch", "1", "--drop-every"}});
  testsupport::ErpsimServer refusing(testsupport::ErpsimOptions{{"--password", password, "--refuse-option", "DATEFORMAT"}});
  const struct {
    std::string setting, value;
    const testsupport::ErpsimServer* at;
    std::string line_start, driver_said;
  } cases[] = {
      {"Password", wrong, &server, "ERROR;23;", "42000/18456: Login failed for user 'quelvo'."},
      {"Databaze", "NoSuchDb", &server, "ERROR;24;", "/4060: Cannot open database \\\"NoSuchDb\\\""},
      {"Server", "127.0.0.1,1", &server, "ERROR;21;", "08S01/20009: Unable to connect: Adaptive Server is unavailable"},
      // Found out before the driver is asked.
      {"Server", testsupport::kNoSuchHost, &server, "ERROR;21;", "Unknown host machine name: no-such-host.invalid"},
      {"Server", "127.0.0.1\\NOSUCH", &server, "ERROR;21;", "No SQL Server Browser listens on 127.0.0.1"},
      {"Server", dropping.server_value(), &dropping, "ERROR;999;", "/20017: Unexpected EOF from the server"},
      // The session options travel with the first statement: refused there, they fail the open.
      {"Server", refusing.server_value(), &refusing, "ERROR;999;", "/195: 'DATEFORMAT' is not a recognized SET option."},
  };
  QuelvoInstall install;
  for (const auto& c : cases) {
    if (c.value == testsupport::kNoSuchHost &&
        !testsupport::name_service_tells_unknown_hosts("the run log of an unknown host"))
      continue;
    IniKeys ini = with_setting(testsupport::default_ini(c.at->server_value()), "Password", password);
    ini = with_setting(ini, c.setting, c.value);
    ini.push_back({"Log", "quelvo.log"});
    install.write_ini(ini);
    const auto r = install.run({"-action", "molvarr-currencies"});
    EXPECT_EQ(r.out.rfind(c.line_start, 0), 0u) << r.out;
    const auto log = lines_of(testsupport::read_file(install.dir() / "quelvo.log"));
    ASSERT_FALSE(log.empty());
    EXPECT_NE(log.back().find(" driver=\"FreeTDS (libtdsodbc.so)\" driver-said=\""), std::string::npos) << log.back();
    EXPECT_NE(log.back().find(c.driver_said), std::string::npos) << log.back();
    for (const std::string& secret : {password, wrong}) {
      EXPECT_EQ(r.out.find(secret), std::string::npos) << c.value;
      EXPECT_EQ(r.err.find(secret), std::string::npos) << c.value;
    }
  }
  const std::string log = testsupport::read_file(install.dir() / "quelvo.log");
  EXPECT_EQ(log.find(password), std::string::npos) << log;
  EXPECT_EQ(log.find(wrong), std::string::npos) << log;
}

TEST_F(RunLog, ResultLineThatCannotBeWrittenAfterACommittedImportIsToldElsewhere) {
  install_.write_ini(settings("quelvo.log"));
  for (const std::string& stdout_to : {std::string("/dev/full"), std::string("-")}) {
    const auto order = install_.write("order.xml", order_document());
    auto r = install_.run({"-action", "new-order", "-file", order.string()}, "C.UTF-8", {}, stdout_to);
    EXPECT_EQ(r.exit_code, 0);
    // The order is in the ERP: the caller must learn its identifiers some other way.
    const std::regex told(R"(quelvo: the order was imported, but its result line could not be written \(.+\): OK;\d+;[^;]*;\n)");
    EXPECT_TRUE(std::regex_match(r.err, told)) << stdout_to << ": " << r.err;
    const auto log = lines_of(testsupport::read_file(install_.dir() / "quelvo.log"));
    ASSERT_FALSE(log.empty());
    EXPECT_TRUE(std::regex_search(log.back(), std::regex(R"( output-failed=".+" encryption=login OK;\d+;[^;]*;$)"))) << log.back();
  }
}

TEST_F(RunLog, ImportWhoseResultCouldGoNowhereIsNotMade) {
  // Standard output unusable from the start and no log that can be written: the order would
  // be in the ERP with nobody told. Standard error still says why.
  const auto order = install_.write("order.xml", order_document());
  ASSERT_EQ(::mkfifo((install_.dir() / "fifo").c_str(), 0600), 0);
  for (const std::string& log : {std::string(""), std::string("fifo"), std::string("/dev/full"),
                                 std::string("/nonexistent-folder/quelvo.log"), install_.dir().string()}) {
    install_.write_ini(settings(log));
    for (const std::string& stdout_to : {std::string("/dev/full"), std::string("-")}) {
      auto r = install_.run({"-action", "new-order", "-file", order.string()}, "C.UTF-8", {}, stdout_to);
      EXPECT_EQ(r.exit_code, 0);
      EXPECT_TRUE(std::regex_search(r.err, std::regex(R"(quelvo: standard output could not be written \(.+\); the )"
                                                      R"(result was: ERROR;999;Import nebyl proveden: .+ ani do )"
                                                      R"(protokolu běhů \(Log\)
$)")))
          << log << ", " << stdout_to << ": " << r.err;
    }
  }
  if (!server_.logs_batches()) GTEST_SKIP() << "what reached the server: only erpsim logs the batches it receives";
  EXPECT_EQ(server_.log_text().find("app=Quelvo"), std::string::npos) << "it connected";
  // A list action writes nothing into the ERP: it runs.
  install_.run({"-action", "molvarr-currencies"}, "C.UTF-8", {}, "-");
  EXPECT_NE(server_.log_text().find("hvw_Molvar_Currencies_CisMeny"), std::string::npos);
}

}  // namespace
