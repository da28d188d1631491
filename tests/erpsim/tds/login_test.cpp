// Logins as SQL Server answers them, seen through every real client.
#include <gtest/gtest.h>

#include "erpsim/support/tds_fixture.h"
#include "support/batch_log.h"

namespace erpsimtest {
namespace {

enum class Client { Tsql, Isql, Pytds, Bsqldb };

const char* name(Client c) {
  switch (c) {
    case Client::Tsql: return "tsql";
    case Client::Isql: return "isql";
    case Client::Pytds: return "pytds";
    case Client::Bsqldb: return "bsqldb";
  }
  return "?";
}

// Runs `sql` through the client; returns everything it wrote.
std::string run(Client c, int port, const Login& login, const std::string& sql) {
  testsupport::ProcessResult r;
  switch (c) {
    case Client::Tsql: r = run_tsql(port, sql, login); break;
    case Client::Isql: r = run_isql(port, sql, login); break;
    case Client::Bsqldb: r = run_bsqldb(port, sql, login); break;
    case Client::Pytds:
      r = run_pytds(port, "cur.execute('" + sql + "')\nprint(cur.fetchall())", login);
      break;
  }
  EXPECT_FALSE(r.timed_out);
  return r.out + r.err;
}

struct LoginCase {
  const char* what;
  Login login;
  bool refused;
  std::vector<std::string> expected;  // texts that must appear; tsql's "Msg" lines only in tsql
};

TEST(Login, IsCheckedLikeSqlServerInEveryClient) {
  const LoginCase cases[] = {
      {"right login", {}, false, {"quelvo"}},
      {"database name in another case", {.database = "erp"}, false, {"quelvo"}},
      {"login name in another case", {.user = "QUELVO"}, false, {"QUELVO"}},
      {"wrong password",
       {.password = "nope"},
       true,
       {"Msg 18456 (severity 14, state 1)", "Login failed for user 'quelvo'."}},
      {"password in another case", {.password = "QUELVO"}, true, {"Login failed for user 'quelvo'."}},
      {"unknown login", {.user = "someone"}, true, {"Login failed for user 'someone'."}},
      {"unknown database",
       {.database = "Nope"},
       true,
       {"Msg 4060 (severity 11, state 1)", "Cannot open database \"Nope\" requested by the login. The login failed.",
        "Msg 18456 (severity 14, state 1)", "Login failed for user 'quelvo'."}},
  };
  InProcessServer server;
  // bsqldb stops at the first message, so it is left to the test of the refusing switch.
  for (Client client : {Client::Tsql, Client::Isql, Client::Pytds}) {
    for (const LoginCase& c : cases) {
      SCOPED_TRACE(std::string(name(client)) + ": " + c.what);
      std::string out = run(client, server.port(), c.login, "select login");
      for (const std::string& text : c.expected) {
        if (client != Client::Tsql && text.rfind("Msg ", 0) == 0) continue;
        EXPECT_NE(out.find(text), std::string::npos) << out;
      }
      EXPECT_EQ(out.find("Login failed") != std::string::npos, c.refused) << out;
    }
  }
}

TEST(Login, RefuseLoginsSwitchRefusesTheRightLogin) {
  erpsim::tds::ServerOptions options;
  options.refuse_logins = true;
  InProcessServer server(options);
  for (Client client : {Client::Tsql, Client::Isql, Client::Pytds, Client::Bsqldb}) {
    SCOPED_TRACE(name(client));
    std::string out = run(client, server.port(), {}, "select 1");
    EXPECT_NE(out.find("Login failed for user 'quelvo'."), std::string::npos) << out;
  }
  EXPECT_EQ(server.log_text(), "");
}

TEST(Login, SessionGetsTheLoginApplicationAndHostAndTheLogNamesTheApplication) {
  InProcessServer server;
  auto r = run_pytds(server.port(), "cur.execute('select login')\nprint(cur.fetchall())");
  EXPECT_NE(r.out.find("[('quelvo', 'pytds-test', '"), std::string::npos) << r.out << r.err;
  auto log = testsupport::parse_batch_log(server.log_text());
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].application, "pytds-test");
  EXPECT_EQ(log[0].sql, "select login");
}

TEST(Login, ClientThatRequiresEncryptionIsRefusedByAServerWithout) {
  erpsim::tds::ServerOptions options;
  options.encryption.setting = erpsim::tds::EncryptionSetting::Off;
  InProcessServer server(options);
  testsupport::TempDir dir;
  testsupport::write_file(dir / "freetds.conf", "[erpsim]\n\thost = 127.0.0.1\n\tport = " +
                                                    std::to_string(server.port()) +
                                                    "\n\ttds version = 7.4\n\tencryption = require\n");
  // tsql -H would ignore the file's entry: name the server instead.
  testsupport::ProcessOptions o;
  o.args = {"-S", "erpsim", "-U", "quelvo", "-P", "quelvo", "-o", "q"};
  o.stdin_data = "select 1\ngo\nexit\n";
  o.unset_env = {"TDSVER", "TDSPORT", "TDSHOST", "TDSDUMP"};
  o.set_env["FREETDSCONF"] = (dir / "freetds.conf").string();
  auto r = testsupport::run_process("/usr/bin/tsql", o);
  // FreeTDS reports the refusal as a failed connection; erpsim says why on its standard error.
  std::string out = r.out + r.err;
  EXPECT_NE(out.find("There was a problem connecting to the server"), std::string::npos) << out;
  EXPECT_EQ(server.log_text(), "");
}

}  // namespace
}  // namespace erpsimtest
