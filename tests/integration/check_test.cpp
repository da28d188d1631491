// -action check end to end: the real binary against erpsim, whose --deny takes rights away
// from the login. What it must never do is write to the ERP: the side table included, which
// an import would create.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

#include "db/session.h"
#include "integration/erp_snapshot.h"
#include "integration/test_server.h"
#include "support/batch_log.h"
#include "support/quelvo_run.h"

namespace {

using testsupport::IniKeys;
using testsupport::QuelvoInstall;
using testsupport::TestServer;

// The lines of a set-up that works, after the settings, the driver and the server's (which
// depend on the machine and the server).
const std::vector<std::string> kGoodDatabase = {
    "OK;view hvw_ClientsOrganizace;19 columns",
    "OK;view hvw_Delivery_Addresses;11 columns",
    "OK;view hvw_Stock_Cards_SkladoveKarty;20 columns",
    "OK;view hvw_Orders_ObjednavkyZakazky;23 columns",
    "OK;view hvw_Molvar_Currencies_CisMeny;10 columns",
    "OK;view hvw_Molvar_Countries_CisZemi;9 columns",
    "OK;table TabCisOrg;SELECT, INSERT",
    "OK;table TabZeme;SELECT",
    "OK;table TabKodMen;SELECT",
    "OK;table TabCisKOs;SELECT",
    "OK;table TabDokladyZbozi;SELECT, UPDATE",
    "OK;table TabDokladyZbozi_EXT;SELECT, INSERT, UPDATE",
    "OK;table TabDruhDokZbo;SELECT",
    "OK;table TabPohybyZbozi;SELECT, UPDATE",
    "OK;table TabKmenZbozi;SELECT, UPDATE",
    "OK;table TabSkupinyZbozi;SELECT",
    "OK;table TabStavSkladu;SELECT, INSERT",
    "OK;table GTABProductGroup;SELECT",
    "OK;table TabKvazby;SELECT",
    "OK;table TabKvazbyImp;SELECT, INSERT, UPDATE, DELETE",
    "OK;table TabZakazModif;SELECT",
    "OK;table TabZakazModifDilce;SELECT",
    "OK;procedure hp_InsertHlavickyOZ;EXECUTE",
    "OK;procedure hp_InsertPolozkyOZ;EXECUTE",
    "OK;procedure hp_VypCenOZPolozek_IDDokladu;EXECUTE",
    "OK;procedure hp_OZ_RegCislo_Autocislovanim;EXECUTE",
    "OK;procedure hp_KVazbyImport;EXECUTE",
    "OK;side table TabKvazbyImp_EXT;missing, may be created (CREATE TABLE, ALTER on schema dbo)",
};

class Check : public ::testing::Test {
 protected:
  // Runs `quelvo -action check` with the settings that fit the demo rows (or `ini`).
  std::vector<std::string> run_check(const TestServer& server, const IniKeys* ini = nullptr) {
    install_.write_ini(ini ? *ini : server.ini());
    const testsupport::ProcessResult r = install_.run({"-action", "check"});
    EXPECT_EQ(r.exit_code, 0);
    return testsupport::crlf_lines(r.out);
  }

  // The lines after the settings', the driver's, the server's, the database's and the
  // encryption's.
  static std::vector<std::string> database_lines(const std::vector<std::string>& lines) {
    if (lines.size() < 5) return lines;
    return {lines.begin() + 5, lines.end()};
  }

  QuelvoInstall install_;
};

TEST_F(Check, ASetUpThatWorksGetsOneOkLinePerCheckAndTheErpStaysAsItWas) {
  TestServer server({"--demo"});
  if (server.skipped()) return;
  db::Session inspect;
  server.open(inspect);
  const std::vector<std::string> before = testsupport::erp_snapshot(inspect);
  inspect.close();

  const std::vector<std::string> lines = run_check(server);
  ASSERT_GE(lines.size(), 5u);
  EXPECT_EQ(lines[0], "OK;settings;" + (install_.dir() / "Quelvo.ini").string());
  EXPECT_TRUE(std::regex_match(lines[1], std::regex("OK;driver;FreeTDS \\(.*libtdsodbc\\.so.*\\)"))) << lines[1];
  EXPECT_TRUE(std::regex_match(lines[2], std::regex("OK;server;[^,]+, [0-9.]+, .+"))) << lines[2];
  EXPECT_EQ(lines[3], "OK;database;" + server.database() + ", login " + server.login());
  // As erpsim offers encryption and the settings leave it to the server (what each choice
  // gets is the encryption tests' matter).
  EXPECT_EQ(lines[4], "OK;encryption;login alone, the statements and rows in clear");
  EXPECT_EQ(database_lines(lines), kGoodDatabase);

  server.open(inspect);
  EXPECT_EQ(testsupport::erp_snapshot(inspect), before);
  auto q = inspect.create_query();
  q->set_text("SELECT OBJECT_ID(N'dbo.TabKvazbyImp_EXT')");
  q->open();
  EXPECT_TRUE(q->field(0).is_null()) << "the check created the side table";
  if (!server.logs_batches()) return;
  // What it sent reads: no statement that could write (outside its literals, which name rights).
  for (const auto& batch : testsupport::parse_batch_log(server.log_text())) {
    if (batch.application != "Quelvo") continue;
    const std::string sql = std::regex_replace(testsupport::without_preamble(batch.sql), std::regex("'[^']*'"), "''");
    EXPECT_FALSE(std::regex_search(sql, std::regex("\\b(INSERT|UPDATE|DELETE|CREATE|ALTER|DROP|EXEC|TRAN)\\b",
                                                   std::regex::icase)))
        << sql;
  }
}

struct FailureCase {
  const char* name;
  std::vector<std::string> erpsim;  // switches besides --demo
  const char* setup;                // a script run first, as an administrator would
  std::vector<std::string> lines;   // the lines that replace a good set-up's, matched by what they check
};

// A line and the good set-up's line it stands in place of check the same object.
bool same_check(const std::string& good, const std::string& line) {
  const std::size_t end = good.find(';', 3);
  const std::size_t start = good.rfind(' ', end) + 1;
  const std::string name = good.substr(start, end - start);
  const std::regex names("\\b" + name + "\\b");
  return std::regex_search(line, names);
}

class CheckFailure : public Check, public ::testing::WithParamInterface<FailureCase> {};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

TEST_P(CheckFailure, GivesTheLineOfWhatIsWrongAndGoesOn) {
  const FailureCase& c = GetParam();
  std::vector<std::string> args{"--demo"};
  args.insert(args.end(), c.erpsim.begin(), c.erpsim.end());
  TestServer server(args);
  if (server.skipped()) return;
  if (*c.setup) server.install(c.setup);
  std::vector<std::string> expected = kGoodDatabase;
  for (const std::string& line : c.lines) {
    auto at = std::find_if(expected.begin(), expected.end(),
                           [&](const std::string& good) { return good.starts_with("OK;") && same_check(good, line); });
    ASSERT_NE(at, expected.end()) << line;
    *at = line;
  }
  EXPECT_EQ(database_lines(run_check(server)), expected);
}

const FailureCase kFailures[] = {
    {"ViewMissing", {}, "DROP VIEW hvw_Delivery_Addresses", {"ERROR;999;Nebyl nalezen přehled: hvw_Delivery_Addresses"}},
    {"ViewNotReadable",
     {"--deny", "SELECT ON hvw_ClientsOrganizace"},
     "",
     {"ERROR;999;Přehled hvw_ClientsOrganizace nelze číst: The SELECT permission was denied on the object "
      "'hvw_ClientsOrganizace', database 'ERP', schema 'dbo'."}},
    {"TableMissingAndRightsLacking",
     {"--deny", "INSERT ON TabStavSkladu", "--deny", "UPDATE ON SCHEMA::dbo"},
     "DROP TABLE GTABProductGroup",
     {"ERROR;999;Nebyla nalezena tabulka: GTABProductGroup", "ERROR;999;Login quelvo nemá právo INSERT k tabulce TabStavSkladu",
      "ERROR;999;Login quelvo nemá právo UPDATE k tabulce TabDokladyZbozi",
      "ERROR;999;Login quelvo nemá právo UPDATE k tabulce TabDokladyZbozi_EXT",
      "ERROR;999;Login quelvo nemá právo UPDATE k tabulce TabPohybyZbozi",
      "ERROR;999;Login quelvo nemá právo UPDATE k tabulce TabKmenZbozi",
      "ERROR;999;Login quelvo nemá právo UPDATE k tabulce TabKvazbyImp"}},
    {"ProcedureMissingOrNotExecutable",
     {"--deny", "EXECUTE ON hp_InsertPolozkyOZ"},
     "DROP PROCEDURE hp_KVazbyImport",
     {"ERROR;999;Login quelvo nemá právo EXECUTE k proceduře hp_InsertPolozkyOZ",
      "ERROR;999;Nebyla nalezena procedura: hp_KVazbyImport"}},
    {"SideTableMayNotBeCreated",
     {"--deny", "CREATE TABLE"},
     "",
     {"ERROR;999;Tabulka TabKvazbyImp_EXT neexistuje a login quelvo ji nesmí vytvořit (potřebuje právo CREATE TABLE k "
      "databázi a ALTER ke schématu dbo)"}},
    {"SideTableThere", {}, "CREATE TABLE TabKvazbyImp_EXT(ID INT Null, _Vyssi_NazevAnglicky NVARCHAR(100) Null, "
     "_Vyssi_ProductGroupID NVARCHAR(30) Null, _Vyssi_GTIN NVARCHAR(14) Null)",
     {"OK;side table TabKvazbyImp_EXT;INSERT, DELETE"}},
    {"SideTableLacksAColumn", {}, "CREATE TABLE TabKvazbyImp_EXT(ID INT Null, _Vyssi_GTIN NVARCHAR(14) Null)",
     {"OK;side table TabKvazbyImp_EXT;INSERT, DELETE, columns to be added (ALTER)"}},
    {"SideTableLacksAColumnAndTheRightToAdd",
     {"--deny", "ALTER ON TabKvazbyImp_EXT"},
     "CREATE TABLE TabKvazbyImp_EXT(ID INT Null)",
     {"ERROR;999;Tabulce TabKvazbyImp_EXT chybí sloupce, které import doplňuje, a login quelvo nemá právo ALTER k ní"}},
    {"SideTableNotWritable",
     {"--deny", "DELETE ON TabKvazbyImp_EXT"},
     "CREATE TABLE TabKvazbyImp_EXT(ID INT Null, _Vyssi_NazevAnglicky NVARCHAR(100) Null, "
     "_Vyssi_ProductGroupID NVARCHAR(30) Null, _Vyssi_GTIN NVARCHAR(14) Null)",
     {"ERROR;999;Login quelvo nemá právo DELETE k tabulce TabKvazbyImp_EXT"}},
};

INSTANTIATE_TEST_SUITE_P(Database, CheckFailure, ::testing::ValuesIn(kFailures),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Check, SettingsAreCheckedKeyByKeyAndAConnectionOnlyWithWhatItNeeds) {
  TestServer server({"--demo"});
  if (server.skipped()) return;
  IniKeys bad_driver = testsupport::with_setting(server.ini(), "Server", "");
  bad_driver.push_back({"Ovladac", "Free;TDS"});
  struct Case {
    const char* name;
    IniKeys ini;
    std::vector<std::string> first_lines;
    bool connects;
  } cases[] = {
      // Keys the connection does not need: every one is told, and the check goes on.
      {"import keys empty",
       testsupport::with_setting(testsupport::with_setting(server.ini(), "RadaTPV", ""), "Sklad", ""),
       {"ERROR;15;V Quelvo.ini souboru nebyla zadána řada pro import zakázkových modifikací",
        "ERROR;111;V Quelvo.ini souboru nebyl zadán sklad pro ukládání objednávek"},
       true},
      {"server empty and a driver name that cannot be used",
       bad_driver,
       {"ERROR;11;V Quelvo.ini souboru nebyl zadán název serveru",
        "ERROR;17;V Quelvo.ini souboru nelze použít hodnotu klíče Ovladac: název ovladače nesmí obsahovat středník, "
        "složenou závorku ani rovnítko"},
       false},
      {"wrong password", testsupport::with_setting(server.ini(), "Password", "wrong"),
       {"OK;settings;" + (install_.dir() / "Quelvo.ini").string(),
        "ERROR;23;Chybně zadané přihlašovací jméno nebo heslo v Quelvo.ini"},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::string> lines = run_check(server, &c.ini);
    ASSERT_GE(lines.size(), c.first_lines.size());
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + c.first_lines.size()), c.first_lines);
    if (c.connects) {
      EXPECT_EQ(database_lines({lines.begin() + 1, lines.end()}), kGoodDatabase);
    } else {
      EXPECT_EQ(lines.size(), c.first_lines.size());
    }
  }
  install_.remove_ini();
  const testsupport::ProcessResult r = install_.run({"-action", "check"});
  EXPECT_EQ(testsupport::crlf_lines(r.out), std::vector<std::string>{"ERROR;10;Nebyl nalezen soubor Quelvo.ini"});
}

}  // namespace
