// Each way a run can fail, through the real binary: the result line keeps the catalogue's
// code and text, standard error and the run log say in one sentence what happened and what to
// check. Waits are checked against a generous outer limit only.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "support/erpsim_server.h"
#include "support/golden_batches.h"
#include "support/name_service.h"
#include "support/quelvo_run.h"
#include "support/tcp_relay.h"

namespace {

using testsupport::IniKeys;
using testsupport::with_setting;

const std::string kBadServer = "ERROR;21;Chybný název serveru v Quelvo.ini";

struct Told {
  std::vector<std::string> lines;
  std::string err;
  std::string log;  // the run log's last line
  std::chrono::milliseconds elapsed;
};

const std::vector<std::string> kExport = {"-action", "molvarr-currencies"};

// `ini` with a run log, as the settings of `q`.
void WriteWithLog(const testsupport::QuelvoInstall& q, IniKeys ini) {
  ini.push_back({"Log", "quelvo.log"});
  q.write_ini(ini);
}

// What the run `r` of `q` told.
Told ToldBy(const testsupport::QuelvoInstall& q, const testsupport::ProcessResult& r) {
  EXPECT_EQ(r.exit_code, 0);
  std::string log = testsupport::read_file(q.dir() / "quelvo.log");
  if (const auto end = log.rfind('\n', log.size() - 2); end != std::string::npos) log = log.substr(end + 1);
  return {testsupport::crlf_lines(r.out), r.err, log, r.elapsed};
}

// One run of `args` with `ini` and a run log.
Told RunWith(IniKeys ini, const std::vector<std::string>& args = kExport) {
  testsupport::QuelvoInstall q;
  WriteWithLog(q, std::move(ini));
  return ToldBy(q, q.run(args));
}

struct Case {
  std::string name;
  IniKeys ini;
  std::string line;
  std::string words;  // on standard error after "quelvo: ", and in the run log's failure field
};

void ExpectTold(const Case& c, const Told& told) {
  SCOPED_TRACE(c.name);
  EXPECT_EQ(told.lines, std::vector<std::string>{c.line});
  EXPECT_NE(told.err.find("quelvo: " + c.words), std::string::npos) << told.err;
  EXPECT_NE(told.log.find(" failure=\"" + c.words + "\""), std::string::npos) << told.log;
  EXPECT_NE(told.log.find(c.line), std::string::npos) << told.log;
  // Nothing here waits for the login time-out but the silent server.
  EXPECT_LT(told.elapsed, std::chrono::seconds(30));
}

void ExpectTold(const Case& c) { ExpectTold(c, RunWith(c.ini)); }

TEST(FailuresTold, EachConnectionFailureInTheLineStandardErrorAndTheRunLog) {
  testsupport::ErpsimServer server({{"--demo"}, false, "ERP"});
  testsupport::ErpsimServer silent({{"--silent-login"}, false});
  testsupport::ErpsimServer dropping({{"--drop-at-batch", "1", "--drop-every"}, false});
  const IniKeys ok = testsupport::default_ini(server.server_value());
  const std::string host = server.host();
  const Case cases[] = {
      {"nothing listens", with_setting(ok, "Server", "127.0.0.1,1"), kBadServer,
       "nothing listens at 127.0.0.1:1 (the connection was refused): check the host and port in Server, and that SQL "
       "Server runs there and takes TCP connections"},
      {"unknown host", with_setting(ok, "Server", testsupport::kNoSuchHost), kBadServer,
       "the host name no-such-host.invalid is unknown: check the host in Server"},
      {"a host without a browser", with_setting(ok, "Server", "127.0.0.1\\SQLEXPRESS"), kBadServer,
       "no SQL Server Browser listens at 127.0.0.1 (UDP 1434), which would tell the port of the instance SQLEXPRESS: "
       "start the SQL Server Browser there, or give the port as Server=127.0.0.1,PORT"},
      {"an instance the browser does not know", with_setting(ok, "Server", host + "\\SQLEXPRESS"), kBadServer,
       "the SQL Server Browser of " + host + " knows no instance SQLEXPRESS (it knows: ERP): check the instance name "
       "in Server"},
      {"login refused", with_setting(ok, "Password", "wrong"),
       "ERROR;23;Chybně zadané přihlašovací jméno nebo heslo v Quelvo.ini",
       "the server refused the login quelvo: check Login and Password (a SQL Server login; Windows accounts are not "
       "supported)"},
      {"no such database", with_setting(ok, "Databaze", "NoSuchDb"), "ERROR;24;Chybný název databáze v Quelvo.ini",
       "the database NoSuchDb does not exist, or the login quelvo may not open it: check Databaze"},
      {"a server that takes the connection and never answers", testsupport::default_ini(silent.server_value()),
       "ERROR;22;Přihlašování k serveru bylo přerušeno kvůli zpoždění při přihlašování. Nejspíše je chybně zadáno "
       "jméno serveru v Quelvo.ini",
       "127.0.0.1:" + std::to_string(silent.port()) + " took the connection but did not finish the login within 5 s: "
       "check that SQL Server, and not another service, listens there, and that it is not overloaded"},
      {"lost after the server answered", testsupport::default_ini(dropping.server_value()),
       "ERROR;999;Unexpected EOF from the server",
       "the connection to the server broke after the server had answered: check the network and the server's log"},
  };
  for (const Case& c : cases)
    if (c.name != "unknown host" || testsupport::name_service_tells_unknown_hosts("the words for an unknown host"))
      ExpectTold(c);
}

// Without network the name service cannot be reached: the lookup ends at once, with no
// answer about the name, which is no time-out. The run log keeps what the lookup said.
TEST(FailuresTold, ANameServiceOutOfReachIsNoTimeOut) {
  testsupport::QuelvoInstall q;
  WriteWithLog(q, testsupport::default_ini(testsupport::kNoSuchHost));
  const auto r = q.run_without_network(kExport);
  if (!r) GTEST_SKIP() << "needs a network namespace of its own (unshare --net), which takes root";
  const Told told = ToldBy(q, *r);
  ExpectTold({"no network", {}, kBadServer,
              "this machine's name service (DNS) gave no answer for the host name no-such-host.invalid: check the "
              "name service, or write the server's address in Server"},
             told);
  EXPECT_NE(told.log.find(" driver-said=\"The name service did not answer for no-such-host.invalid\""),
            std::string::npos)
      << told.log;
}

// A driver that keeps its login time-out per read is given up on once the time-out and a
// second's grace have passed: here the server answers, one byte every two seconds.
TEST(FailuresTold, ALoginThatNeverEndsIsGivenUpAfterTheTimeOut) {
  testsupport::ErpsimServer server({{"--demo"}, false});
  testsupport::TcpRelay trickling(server.port(), std::nullopt, std::chrono::milliseconds(0), std::chrono::seconds(2));
  const Case c{"trickling", testsupport::default_ini(trickling.server_value()),
               "ERROR;22;Přihlašování k serveru bylo přerušeno kvůli zpoždění při přihlašování. Nejspíše je chybně "
               "zadáno jméno serveru v Quelvo.ini",
               "127.0.0.1:" + std::to_string(trickling.port()) + " took the connection but did not finish the login "
               "within 5 s: check that SQL Server, and not another service, listens there, and that it is not "
               "overloaded"};
  ExpectTold(c);
}

// The keys that bound the run's waits: a statement that waits for a lock, or for a reply that
// does not come, fails and says which wait it was.
TEST(FailuresTold, AWaitTheSettingsBoundSaysWhichItWas) {
  testsupport::ErpsimServer stalling({{"--demo", "--stall-at-batch", "1"}, false});
  IniKeys ini = testsupport::default_ini(stalling.server_value());
  ini.push_back({"CekaniNaOdpoved", "2"});
  const Told told = RunWith(ini);
  EXPECT_EQ(told.lines.back(), "ERROR;30;Chyba v kódování výstupu");
  const std::string words = "the server's reply did not come within 2 s (CekaniNaOdpoved): check the network and the "
                            "server's load, or allow longer";
  EXPECT_NE(told.err.find("quelvo: " + words), std::string::npos) << told.err;
  EXPECT_NE(told.log.find(" failure=\"" + words + "\""), std::string::npos) << told.log;
  EXPECT_LT(told.elapsed, std::chrono::seconds(30));
}

// Values that the driver would take for something else are refused before anything is
// sent, with the form to use.
TEST(FailuresTold, ServerAndLoginMistakesAreRefusedWithTheFormToUse) {
  const IniKeys ok = testsupport::default_ini("127.0.0.1,1");
  const std::string refused = "ERROR;17;V Quelvo.ini souboru nelze použít hodnotu klíče ";
  const struct {
    std::string key, value, line;
  } cases[] = {
      {"Server", "localhost:1433", refused + "Server: port se odděluje čárkou, ne dvojtečkou: zapište localhost,1433"},
      {"Server", "tcp:erp-sql:1533", refused + "Server: port se odděluje čárkou, ne dvojtečkou: zapište erp-sql,1533"},
      {"Server", " localhost", refused + "Server: nesmí obsahovat mezery (ani kolem rovnítka): zapište například "
                                         "Server=erp-sql,1433"},
      {"Server", "erp sql", refused + "Server: nesmí obsahovat mezery (ani kolem rovnítka): zapište například "
                                      "Server=erp-sql,1433"},
      {"Server", "erp-sql;Port=1", refused + "Server: nesmí obsahovat středník: zapište host, host,port nebo "
                                             "host\\instance"},
      {"Login", "FIRMA\\quelvo", refused + "Login: účty Windows (DOMÉNA\\jméno) nejsou podporovány: zadejte "
                                           "přihlašovací jméno SQL Serveru"},
      {"CekaniNaZamek", "5000ms", refused + "CekaniNaZamek: zadejte celý počet sekund od 0 do 86400"},
      {"CekaniNaOdpoved", "0", refused + "CekaniNaOdpoved: zadejte celý počet sekund od 1 do 86400"},
  };
  for (const auto& c : cases) {
    IniKeys ini = ok;
    ini.push_back({c.key, c.value});
    if (c.key == "Server" || c.key == "Login") ini = with_setting(ok, c.key, c.value);
    EXPECT_EQ(RunWith(ini).lines, std::vector<std::string>{c.line}) << c.value;
  }
}

}  // namespace
