// new-order end to end: the real binary, the real ODBC driver, erpsim with its demo data.
// What the batch leaves in every ERP table is checked by erpsim's own tests of the same
// fixture batches; here: what the program sends, the result line, and the key rows.
#include <gtest/gtest.h>

#include <iconv.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <future>
#include <thread>

#include "db/session.h"
#include "integration/erp_snapshot.h"
#include "integration/test_server.h"
#include "support/batch_log.h"
#include "support/quelvo_run.h"

namespace {

using testsupport::IniKeys;
using testsupport::QuelvoInstall;
using testsupport::TestServer;

std::string ErpFixture(const std::string& file) {
  return testsupport::read_file(std::filesystem::path(TESTS_DIR) / "erpsim/batches" / file);
}

IniKeys With(IniKeys keys, const std::string& key, const std::string& value) {
  for (auto& [k, v] : keys)
    if (k == key) v = value;
  return keys;
}

// `doc` with `from` (which must occur) replaced by `to`, the first occurrence only.
std::string Edit(std::string doc, const std::string& from, const std::string& to) {
  const std::size_t p = doc.find(from);
  if (p == std::string::npos) throw std::logic_error("fixture lacks " + from);
  return doc.replace(p, from.size(), to);
}

class Import : public ::testing::Test {
 protected:
  explicit Import(std::vector<std::string> erpsim_args = {"--demo"})
      : server_(std::move(erpsim_args)) {
    install_.write_ini(Settings());
  }

  // The settings that fit the demo rows.
  IniKeys Settings() const { return With(With(server_.ini(), "RadaTPV", "TPV"), "RadaDok", "100"); }

  // Runs new-order on the document's bytes; gives the lines written.
  std::vector<std::string> run(const std::string& xml, const std::string& locale = "C.UTF-8") {
    const auto path = install_.write("order-" + std::to_string(++runs_) + ".xml", xml);
    const testsupport::ProcessResult r =
        install_.run({"-action", "new-order", "-file", path.string()}, locale);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.err, "");
    return testsupport::crlf_lines(r.out);
  }

  // The statements the program sent, without the session options that every connection
  // sends ahead of its first one.
  std::vector<std::string> Sent() const {
    std::vector<std::string> out;
    for (const auto& b : testsupport::parse_batch_log(server_.log_text())) {
      if (b.application == "Quelvo") out.push_back(testsupport::without_preamble(b.sql));
    }
    return out;
  }

  // The first column of every row of `select`, NULL as "NULL", through a session of its own.
  std::vector<std::string> Column(const std::string& select) {
    if (!inspect_.is_open()) server_.open(inspect_);
    auto q = inspect_.create_query();
    q->set_text(select);
    q->open();
    std::vector<std::string> out;
    for (; !q->eof(); q->next()) out.push_back(q->field(0).is_null() ? "NULL" : q->field(0).as_string());
    return out;
  }

  std::vector<std::string> Snapshot() {
    if (!inspect_.is_open()) server_.open(inspect_);
    return testsupport::erp_snapshot(inspect_);
  }

  std::vector<std::string> Counts() {
    return {Column("SELECT COUNT(*) FROM TabDokladyZbozi")[0],
            Column("SELECT COUNT(*) FROM TabPohybyZbozi")[0],
            Column("SELECT COUNT(*) FROM TabCisOrg")[0]};
  }

  TestServer server_;
  QuelvoInstall install_;
  db::Session inspect_;
  int runs_ = 0;
};

const std::string kSideTable = ErpFixture("side_table.sql");
const std::string kCommit = "COMMIT TRAN\r\n";
const std::string kRollBack = "IF @@TRANCOUNT > 0 ROLLBACK TRAN\r\n";
constexpr const char* kNoBatchLog = "what the program sent: only erpsim logs the batches it receives";

struct FixtureCase {
  const char* name;
  const char* line;
};

class ImportFixture : public Import, public ::testing::WithParamInterface<FixtureCase> {};

TEST_P(ImportFixture, SendsTheSideTableAndTheBatchOnceAndWritesOneLine) {
  const FixtureCase& c = GetParam();
  EXPECT_EQ(run(ErpFixture(std::string(c.name) + ".xml")), std::vector<std::string>{c.line});
  if (!server_.logs_batches()) GTEST_SKIP() << kNoBatchLog;
  // The program ends the batch's transaction: COMMIT after a success row, else ROLLBACK.
  // Before a commit, an order with a pairing mark reads the ID of one of its new lines, to
  // look for should the commit's reply be lost.
  const std::string line = c.line;
  const bool ok = line.rfind("OK;", 0) == 0;
  std::vector<std::string> expected{kSideTable, ErpFixture(std::string(c.name) + ".sql")};
  if (ok && ErpFixture(std::string(c.name) + ".xml").find("<puvodniExpedicniPrikaz>") != std::string::npos)
    expected.push_back("SELECT MAX(ID) FROM TabPohybyZbozi WHERE IDDoklad=" + line.substr(3, line.find(';', 3) - 3) + "\r\n");
  expected.push_back(ok ? kCommit : kRollBack);
  EXPECT_EQ(Sent(), expected);
}

const FixtureCase kFixtureCases[] = {
    {"existing_place_ordinary_lines", "OK;4;100/00003;"},
    // The new organisation takes the number one above the largest (201).
    {"new_place_unmatched_pairing_mark_eur", "OK;4;100/00003;202;"},
    {"matched_pairing_mark", "OK;1;100/00001;"},
    {"final_product_new", "OK;4;100/00003;"},
    {"new_place_failing_line",
     "ERROR;122;Chyba při insertování položky objednávky, Chyba SQL číslo: Stav skladu ID 7 je "
     "blokován: Inventura  sklad 001 uzavřen"},
    {"new_place_blocked_customer",
     "ERROR;121;Chyba při insertování hlavičky objednávky, Chyba SQL číslo: Organizace číslo 103 "
     "je blokována."},
    {"discount_over_100_percent", "ERROR;123;Chyba při výpočtu cen na dokladu objednávky"},
    {"new_place_order_id_too_long", "ERROR;124;Chyba při update hlavičky objednávky"},
    {"new_place_postcode_too_long", "ERROR;125;Chyba při ukládání nové organizace"},
    {"final_product_part_quantity_zero", "ERROR;125;Chyba při ukládání nové organizace"},
    {"discount_too_large_for_line", "ERROR;126;Chyba při update položky objednávky"},
};

INSTANTIATE_TEST_SUITE_P(ErpFixtures, ImportFixture, ::testing::ValuesIn(kFixtureCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Import, MatchedPairingMarkCreatesNoHeaderAndWritesTheNonCzkLineForm) {
  ASSERT_EQ(run(ErpFixture("matched_pairing_mark.xml")), std::vector<std::string>{"OK;1;100/00001;"});
  EXPECT_EQ(Counts()[0], "3");
  EXPECT_EQ(Column("SELECT Poznamka FROM TabDokladyZbozi WHERE ID = 1"),
            std::vector<std::string>{"Dodat do 14:00; vjezd z ulice"});
  EXPECT_EQ(Column("SELECT VstupniCena FROM TabPohybyZbozi WHERE IDDoklad = 1 AND IDZboSklad = 5"),
            std::vector<std::string>{"4"});
}

// SQL Server drops a backslash and the line break after it from a string constant; the
// batch's literals keep both. (Every line break of a batch travels as CR LF.)
TEST_F(Import, NoteWithABackslashBeforeALineBreakArrivesWhole) {
  const std::string xml = Edit(ErpFixture("existing_place_ordinary_lines.xml"), "Doprava zdarma; volat předem",
                               "C:\\dir\\&#13;\nD:\\dir\\\nE:\\&#13;konec\\");
  ASSERT_EQ(run(xml), std::vector<std::string>{"OK;4;100/00003;"});
  EXPECT_EQ(Column("SELECT Poznamka FROM TabDokladyZbozi WHERE ID = 4"),
            std::vector<std::string>{"C:\\dir\\\r\nD:\\dir\\\r\nE:\\\r\nkonec\\"});
}

TEST_F(Import, FailingLineOnANewPlaceRemovesTheDocumentAndTheOrganisation) {
  const std::vector<std::string> before = Counts();
  ASSERT_EQ(run(ErpFixture("new_place_failing_line.xml")).at(0).substr(0, 10), "ERROR;122;");
  EXPECT_EQ(Counts(), before);
}

TEST_F(Import, FinalProductFromThreePartsAndTheSamePartsAgain) {
  const std::string xml = ErpFixture("final_product_new.xml");
  ASSERT_EQ(run(xml), std::vector<std::string>{"OK;4;100/00003;"});
  // One line for the product (no line per part): price 10+20+30, discount from rabat 0.1.
  EXPECT_EQ(Column("SELECT IDZboSklad FROM TabPohybyZbozi WHERE IDDoklad = 4 ORDER BY ID"),
            (std::vector<std::string>{"5", "9"}));
  EXPECT_EQ(Column("SELECT JCbezDaniKC FROM TabPohybyZbozi WHERE IDDoklad = 4 AND IDZboSklad = 9"),
            std::vector<std::string>{"60"});
  EXPECT_EQ(Column("SELECT SlevaZboKmen FROM TabPohybyZbozi WHERE IDDoklad = 4 AND IDZboSklad = 9"),
            std::vector<std::string>{"10"});
  EXPECT_EQ(Column("SELECT Kod FROM TabZakazModif WHERE ID = 2"), std::vector<std::string>{"001"});
  // 3 parts for 2 pieces are 1.5, not 1.
  EXPECT_EQ(Column("SELECT mnozstvi FROM TabKvazby WHERE vyssi = 8 AND nizsi = 2"),
            std::vector<std::string>{"1.5"});

  ASSERT_EQ(run(xml), std::vector<std::string>{"OK;5;100/00004;"});
  EXPECT_EQ(Column("SELECT COUNT(*) FROM TabZakazModif"), std::vector<std::string>{"2"});
  EXPECT_EQ(Column("SELECT IDZakazModif FROM TabPohybyZbozi WHERE IDDoklad = 5 AND IDZboSklad = 9"),
            std::vector<std::string>{"2"});
}

TEST_F(Import, EmptyOptionalElementsBehaveAsAbsent) {
  std::string xml = ErpFixture("existing_place_ordinary_lines.xml");
  xml = Edit(xml, "<asm>10</asm>", "<asm>10</asm>");
  xml = Edit(xml, "<doruceni>",
             "<poznamka4></poznamka4><mnozstvi/><kampan/><puvodniExpedicniPrikaz/><doruceni>");
  ASSERT_EQ(run(xml), std::vector<std::string>{"OK;4;100/00003;"});
  // An empty contact person is no contact person.
  ASSERT_EQ(run(Edit(xml, "<asm>10</asm>", "<asm/>")), std::vector<std::string>{"OK;5;100/00004;"});
  if (!server_.logs_batches()) GTEST_SKIP() << kNoBatchLog;
  EXPECT_EQ(Sent().at(1), ErpFixture("existing_place_ordinary_lines.sql"));
  EXPECT_NE(Sent().at(4).find(" SET @IDKOs = null \r\n"), std::string::npos);
}

TEST_F(Import, RefusedDocumentsSendNothingButTheSideTable) {
  const std::string xml = ErpFixture("new_place_failing_line.xml");
  auto missing = [](const char* name) {
    return std::string("ERROR;130; V XML dávce chybí udaj: \"") + name + "\"";
  };
  struct Case {
    std::string xml;
    std::string line;
  };
  const Case cases[] = {
      {Edit(Edit(xml, "<objednavka>", "<order>"), "</objednavka>", "</order>"), missing("objednavka")},
      {Edit(Edit(xml, "<hlavicka>", "<Hlavicka>"), "</hlavicka>", "</Hlavicka>"), missing("hlavicka")},
      {Edit(xml, "<kelmarId>KLM-1006</kelmarId>", ""), missing("kelmarId")},
      {Edit(xml, "<klient>100</klient>", ""), missing("klient")},
      {Edit(xml, "<mena>1</mena>", ""), missing("mena")},
      {Edit(xml, "<nazev>Novák – pobočka Kolín</nazev>", ""), missing("nazev")},
      {Edit(xml, "<zeme>1</zeme>", ""), missing("zeme")},
      {Edit(Edit(xml, "<produkt>", "<x>"), "</produkt>", "</x>"), missing("produkt")},
      {Edit(xml, "<nazvy>\n      </nazvy>", ""), missing("nazvy")},
      {Edit(Edit(xml, "<polozky>", "<x>"), "</polozky>", "</x>"), missing("polozky")},
      {Edit(xml, "<sklad>001</sklad>", ""), missing("sklad")},
      {Edit(xml, "<karta>7</karta>", ""), missing("karta")},
      {Edit(xml, "<rabat>0</rabat>", ""), missing("rabat")},
      {Edit(xml, "<ovlivnujeMC>0</ovlivnujeMC>", ""), missing("ovlivnujeMC")},
      // A part of a final product needs the product data.
      {Edit(xml, "<ovlivnujeMC>0</ovlivnujeMC>", "<ovlivnujeMC>1</ovlivnujeMC>"),
       "ERROR;130; modelové číslo není vyplněno."},
      // Values that cannot be read or converted: the general failure, code 999.
      {Edit(xml, "<rabat>0</rabat>", "<rabat>abc</rabat>"),
       "ERROR;999; 'abc' is not a valid floating point value"},
      {Edit(xml, "<kelmarId>KLM-1006</kelmarId>", "<kelmarId/>"),
       "ERROR;999; Údaj \"kelmarId\" v XML dávce není vyplněn"},
      {Edit(xml, "<mena>1</mena>", "<mena>1<!-- CZK --></mena>"),
       "ERROR;999; Údaj \"mena\" v XML dávce nemá jednoduchou textovou hodnotu"},
  };
  const std::vector<std::string> before = Counts();
  int sent = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(run(c.xml), std::vector<std::string>{c.line});
    if (!server_.logs_batches()) continue;
    const std::vector<std::string> now = Sent();
    ASSERT_EQ(now.size(), static_cast<std::size_t>(sent + 1));
    EXPECT_EQ(now.back(), kSideTable);
    sent = static_cast<int>(now.size());
  }
  EXPECT_EQ(Counts(), before);

  // A document that does not parse stops even before the side table.
  const std::vector<std::string> lines = run(Edit(xml, "</objednavka>", ""));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].rfind("ERROR;999; XML dávku nelze načíst: the document ends too early", 0), 0u)
      << lines[0];
  if (!server_.logs_batches()) GTEST_SKIP() << kNoBatchLog;
  EXPECT_EQ(Sent().size(), static_cast<std::size_t>(sent));
}

TEST_F(Import, NumberInjectionIsRefusedInEveryNumberElement) {
  const std::string xml = ErpFixture("new_place_failing_line.xml");
  const std::pair<const char*, const char*> elements[] = {
      {"<klient>100</klient>", "klient"}, {"<mena>1</mena>", "mena"},
      {"<zeme>1</zeme>", "zeme"},         {"<karta>1</karta>", "karta"},
      {"<mnozstvi>2</mnozstvi>", "mnozstvi"}, {"<cena>389.5</cena>", "cena"},
  };
  const std::string attack = "1 DELETE FROM TabCisOrg --";
  std::vector<std::pair<std::string, std::string>> cases;
  for (const auto& [element, name] : elements) {
    cases.push_back({Edit(xml, element, std::string("<") + name + ">" + attack + "</" + name + ">"), name});
  }
  cases.push_back({Edit(xml, "<klient>100</klient>", "<klient>100</klient><asm>" + attack + "</asm>"), "asm"});
  cases.push_back({Edit(xml, "<nazev>", "<id>" + attack + "</id><nazev>"), "id"});

  const std::vector<std::string> before = Counts();
  for (const auto& [doc, name] : cases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(run(doc), std::vector<std::string>{"ERROR;130; V XML dávce není číslo v údaji: \"" + name + "\""});
  }
  EXPECT_EQ(Counts(), before);
  if (!server_.logs_batches()) GTEST_SKIP() << kNoBatchLog;
  EXPECT_EQ(Sent(), std::vector<std::string>(cases.size(), kSideTable));
}

TEST_F(Import, ConcurrentNewDeliveryPlacesGetDifferentNumbers) {
  const std::string xml = ErpFixture("new_place_unmatched_pairing_mark_eur.xml");
  const auto a = install_.write("a.xml", xml);
  const auto b = install_.write("b.xml", xml);
  auto run = [this](std::filesystem::path p) {
    return install_.run({"-action", "new-order", "-file", p.string()}).out;
  };
  std::future<std::string> first = std::async(std::launch::async, run, a);
  std::future<std::string> second = std::async(std::launch::async, run, b);
  std::vector<std::string> lines = {first.get(), second.get()};
  std::sort(lines.begin(), lines.end());
  // Document numbers depend on which came first; the organisation numbers must differ.
  ASSERT_EQ(lines[0].substr(0, 3), "OK;");
  ASSERT_EQ(lines[1].substr(0, 3), "OK;");
  EXPECT_EQ(Column("SELECT CisloOrg FROM TabCisOrg WHERE CisloOrg > 201 ORDER BY CisloOrg"),
            (std::vector<std::string>{"202", "203"}));
  EXPECT_NE(lines[0].substr(lines[0].size() - 6), lines[1].substr(lines[1].size() - 6));
}

TEST_F(Import, NewDeliveryPlaceNumberWaitsForTheLockHeldByAnotherSession) {
  // Another session's transaction holds the lock, as a concurrent import would between its
  // MAX+1 and its commit, and inserts organisation 202 before it commits: the import must
  // wait and then take 203, never a second 202.
  if (!server_.logs_batches()) GTEST_SKIP() << "needs erpsim's batch log to see the batch arrive";
  Column("BEGIN TRAN DECLARE @r int EXEC @r = sp_getapplock @Resource=N'TabCisOrg.CisloOrg', "
         "@LockMode=N'Exclusive', @LockOwner=N'Transaction' "
         "INSERT INTO TabCisOrg (CisloOrg, NadrizenaOrg, Nazev) VALUES (202, 100, N'other') SELECT @r");
  const auto doc = install_.write("a.xml", ErpFixture("new_place_unmatched_pairing_mark_eur.xml"));
  std::future<std::string> line = std::async(std::launch::async, [&] {
    return install_.run({"-action", "new-order", "-file", doc.string()}).out;
  });
  for (int i = 0; i < 600 && Sent().size() < 1; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_GE(Sent().size(), 1u) << "the import never started";
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  Column("COMMIT SELECT 1");
  EXPECT_EQ(line.get(), "OK;4;100/00003;203;\r\n");
  EXPECT_EQ(Column("SELECT COUNT(*) FROM TabCisOrg WHERE CisloOrg = 202"), std::vector<std::string>{"1"});
}

std::string Convert(const std::string& utf8, const char* to) {
  iconv_t cd = iconv_open(to, "UTF-8");
  std::string in = utf8, out(utf8.size() * 4 + 4, '\0');
  char* ip = in.data();
  char* op = out.data();
  std::size_t il = in.size(), ol = out.size();
  const std::size_t rc = iconv(cd, &ip, &il, &op, &ol);
  iconv_close(cd);
  if (rc == static_cast<std::size_t>(-1)) throw std::runtime_error("iconv");
  out.resize(out.size() - ol);
  return out;
}

TEST_F(Import, CzechTextArrivesIntactFromEveryDocumentEncoding) {
  const std::string xml = Edit(ErpFixture("new_place_unmatched_pairing_mark_eur.xml"),
                               "<nazev>Möbelhaus Grün – Lager Linz</nazev>",
                               "<nazev>Příliš žluťoučký kůň – sklad</nazev>");
  const std::string body = xml.substr(xml.find("?>") + 2);
  const std::string docs[] = {
      Convert("<?xml version=\"1.0\" encoding=\"windows-1250\"?>" + body, "WINDOWS-1250"),
      "\xFF\xFE" + Convert("<?xml version=\"1.0\" encoding=\"UTF-16\"?>" + body, "UTF-16LE"),
  };
  for (const std::string& doc : docs) ASSERT_EQ(run(doc, "cs_CZ.ISO-8859-2").at(0).substr(0, 3), "OK;");
  EXPECT_EQ(Column("SELECT Nazev FROM TabCisOrg WHERE CisloOrg > 201"),
            std::vector<std::string>(2, "Příliš žluťoučký kůň – sklad"));
}

TEST_F(Import, WarehouseAndSeriesAreReadAfterTheConnection) {
  install_.write_ini(With(Settings(), "Sklad", ""));
  EXPECT_EQ(run(ErpFixture("final_product_new.xml")),
            std::vector<std::string>{"ERROR;111;V Quelvo.ini souboru nebyl zadán sklad pro ukládání objednávek"});
  IniKeys without_series = Settings();
  std::erase_if(without_series, [](const auto& kv) { return kv.first == "RadaDok"; });
  install_.write_ini(without_series);
  const auto order = install_.write("order.xml", ErpFixture("final_product_new.xml"));
  const auto r = install_.run({"-action", "new-order", "-file", order.string()});
  EXPECT_EQ(testsupport::crlf_lines(r.out),
            std::vector<std::string>{
                "ERROR;112;V Quelvo.ini souboru nebyla zadána řada dokladu pro ukládání objednávek"});
  // An absent key, not an empty one: the operator is told which.
  EXPECT_NE(r.err.find("the key \"RadaDok\" is missing from section [Nastaveni]"), std::string::npos) << r.err;
  if (!server_.logs_batches()) GTEST_SKIP() << kNoBatchLog;
  // Both runs logged in and sent nothing: the session options wait for a first statement.
  EXPECT_TRUE(Sent().empty());
}

// The ERP's procedures as a real ERP may have them: a test installs a variant over a
// connection, as an administrator would. The original stays callable under the name
// <name>_erp, so a variant can add its behaviour around it.
class ImportWithProcedureVariant : public Import {
 protected:
  // Runs the import of `xml` and checks that its one line tells the truth: OK for an order
  // the ERP now holds, any other line for one it does not hold.
  void ExpectTrueState(const std::string& xml) {
    const std::vector<std::string> before = Counts();
    const std::vector<std::string> lines = run(xml);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("OK;", 0) == 0, Counts() != before) << lines[0];
  }

  void Replace(const std::string& name, const std::string& parameters, const std::string& body) {
    const std::string schema = testsupport::read_file(std::filesystem::path(TESTS_DIR) / ".." / "erpsim/erp/schema.sql");
    const std::string head = "CREATE PROCEDURE " + name + "\n";
    const std::size_t start = schema.find(head);
    ASSERT_NE(start, std::string::npos) << name;
    const std::size_t end = schema.find("\nGO\n", start);
    server_.install(Edit(schema.substr(start, end - start), head, "CREATE PROCEDURE " + name + "_erp\n"));
    server_.install("DROP PROCEDURE " + name + "\nGO\nCREATE PROCEDURE " + name + "\n" + parameters +
                    "\nAS\nBEGIN\n" + body + "\nEND\n");
  }
};

constexpr const char* kRecalculationParameters = "@IDDoklad int, @AktualizaceSlev bit = 0";
constexpr const char* kNumberingParameters =
    "@SkupZbo nvarchar(3), @RegCis nvarchar(30) OUTPUT, @AutoCislovani bit OUTPUT, @Rezervovat bit = 0";
constexpr const char* kNumberingCall =
    "EXEC hp_OZ_RegCislo_Autocislovanim_erp @SkupZbo, @RegCis OUTPUT, @AutoCislovani OUTPUT, @Rezervovat;";

TEST_F(ImportWithProcedureVariant, RowsOfAProcedureBeforeTheStatusRowAreNotTakenForIt) {
  // The recalculation shows the document's sums, as an ERP's procedure may for its own screens.
  Replace("hp_VypCenOZPolozek_IDDokladu", kRecalculationParameters,
          "EXEC hp_VypCenOZPolozek_IDDokladu_erp @IDDoklad, @AktualizaceSlev;\n"
          "SELECT ID, SumaKc FROM TabDokladyZbozi WHERE ID = @IDDoklad;\n"
          "SELECT 7, N'rows of its own', N'', N'' FROM TabDokladyZbozi WHERE ID = @IDDoklad;");
  EXPECT_EQ(run(ErpFixture("existing_place_ordinary_lines.xml")), std::vector<std::string>{"OK;4;100/00003;"});
  EXPECT_EQ(Column("SELECT COUNT(*) FROM TabPohybyZbozi WHERE IDDoklad = 4"), std::vector<std::string>{"2"});
  // ... also before the error row of a failure.
  EXPECT_EQ(run(ErpFixture("discount_over_100_percent.xml")),
            std::vector<std::string>{"ERROR;123;Chyba při výpočtu cen na dokladu objednávky"});
}

// A procedure's error before the status row that the batch goes on after (RAISERROR, which
// SQL Server never lets end a batch): SQLExecDirect reports the error, and the status row
// after it is readable only where no driver manager refuses SQLMoreResults after an error
// (unixODBC does). Whatever the line says, it must be true: OK for an order the ERP holds,
// an error for one it does not hold.
TEST_F(ImportWithProcedureVariant, RaiserrorOutsideATryGivesALineThatTellsTheTruth) {
  // A warning raised as an error by the numbering, called outside every TRY.
  Replace("hp_OZ_RegCislo_Autocislovanim", kNumberingParameters,
          std::string(kNumberingCall) + "\nRAISERROR(N'Řada %s je téměř vyčerpána', 16, 1, @SkupZbo);");
  ExpectTrueState(ErpFixture("final_product_new.xml"));
}

// Each test has a server of its own: after an import that succeeded, the final product is
// no longer new and a second import would pass the bill-of-materials import over.
TEST_F(ImportWithProcedureVariant, RaiserrorAndFailureReturnedGoToTheErrorLabel) {
  Replace("hp_KVazbyImport",
          "@Rezim tinyint = 0, @SkupZbo nvarchar(3), @RegCis nvarchar(30), @IDVarianta int = 0, @Volba5 int = 0, "
          "@Volba6 int = 0, @Volba7 int = 0, @ZalozitKmen bit = 1, @Volba9 int = 0, @Volba10 int = 0, "
          "@Volba11 int = 0, @Volba12 int = 0, @Volba13 int = 0, @ZakazModif bit = 1, @Volba15 int = 0, "
          "@KodZM nvarchar(20) = NULL, @Volba17 int = 0, @Volba18 int = 0, @Volba19 int = 0, @Volba20 int = 0",
          "RAISERROR(N'Kusovník nelze převzít', 16, 1);\nRETURN 1;");
  const std::vector<std::string> before = Counts();
  const std::vector<std::string> lines = run(ErpFixture("final_product_new.xml"));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].rfind("ERROR;", 0), 0u) << lines[0];
  EXPECT_EQ(Counts(), before);
}

TEST_F(ImportWithProcedureVariant, ProcedureThatOpensItsOwnTransactionAndFailsLeavesNothing) {
  // As ERP procedures often are: a transaction of its own, rolled back on failure. Its
  // ROLLBACK also ends the import's transaction (266 follows at its end, in the batch's TRY).
  Replace("hp_VypCenOZPolozek_IDDokladu", kRecalculationParameters,
          "BEGIN TRAN;\n"
          "EXEC hp_VypCenOZPolozek_IDDokladu_erp @IDDoklad, @AktualizaceSlev;\n"
          "UPDATE TabDokladyZbozi SET Poznamka = N'přepočteno' WHERE ID = @IDDoklad;\n"
          "ROLLBACK TRAN;\n"
          "RAISERROR(N'Přepočet odmítnut', 16, 1);\n"
          "RETURN 1;");
  ExpectTrueState(ErpFixture("existing_place_ordinary_lines.xml"));
  ExpectTrueState(ErpFixture("new_place_unmatched_pairing_mark_eur.xml"));
}

TEST_F(ImportWithProcedureVariant, ThrowOutsideATryEndsTheBatchAndNothingIsWritten) {
  Replace("hp_OZ_RegCislo_Autocislovanim", kNumberingParameters,
          std::string(kNumberingCall) + "\nTHROW 50001, N'Číselná řada je vyčerpána', 1;");
  const std::vector<std::string> before = Counts();
  EXPECT_EQ(run(ErpFixture("final_product_new.xml")),
            std::vector<std::string>{"ERROR;999; Číselná řada je vyčerpána"});
  EXPECT_EQ(Counts(), before);
}

class ImportLostConnection : public Import {
 protected:
  // The batches of a connection: the session options with the side table, then the batch.
  ImportLostConnection() : Import({"--demo", "--drop-at-batch", "2"}) {}
};

TEST_F(ImportLostConnection, BatchIsNeverExecutedTwice) {
  const std::vector<std::string> lines = run(ErpFixture("existing_place_ordinary_lines.xml"));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].substr(0, 10), "ERROR;999;");
  const std::vector<std::string> sent = Sent();
  EXPECT_EQ(std::count(sent.begin(), sent.end(), ErpFixture("existing_place_ordinary_lines.sql")), 1);
  EXPECT_EQ(Counts()[0], "3");
}

TEST_F(Import, TheReadmeExampleImportsAsShown) {
  const std::string readme = testsupport::read_file(std::filesystem::path(TESTS_DIR) / ".." / "README.md");
  const std::size_t section = readme.find("### Order import");
  const std::size_t start = readme.find("```xml\n", section);
  ASSERT_NE(start, std::string::npos);
  const std::size_t end = readme.find("```", start + 7);
  const std::vector<std::string> lines = run(readme.substr(start + 7, end - start - 7));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].substr(0, 3), "OK;") << lines[0];
}

// ---- all or nothing ------------------------------------------------------------------------

struct FailureCase {
  const char* name;
  std::string xml;
  const char* line_start;  // the result line starts so
};

class ImportFailure : public Import, public ::testing::WithParamInterface<FailureCase> {};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

TEST_P(ImportFailure, LeavesEveryErpTableAsItWas) {
  const FailureCase& c = GetParam();
  const std::vector<std::string> before = Snapshot();
  const std::vector<std::string> lines = run(c.xml);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].substr(0, std::string(c.line_start).size()), c.line_start) << lines[0];
  EXPECT_EQ(Snapshot(), before);
}

const std::string kFinalProduct = ErpFixture("final_product_new.xml");

const FailureCase kFailureCases[] = {
    {"HeaderOfABlockedCustomer", ErpFixture("new_place_blocked_customer.xml"), "ERROR;121;"},
    {"UnknownCurrency", Edit(ErpFixture("existing_place_ordinary_lines.xml"), "<mena>1</mena>", "<mena>99</mena>"),
     "ERROR;121;Chyba při insertování hlavičky objednávky, Měna s ID 99 neexistuje."},
    {"LineOnANewPlace", ErpFixture("new_place_failing_line.xml"), "ERROR;122;"},
    {"LineOnAnExistingPlace",
     Edit(ErpFixture("existing_place_ordinary_lines.xml"), "<karta>4</karta>", "<karta>7</karta>"), "ERROR;122;"},
    {"Recalculation", ErpFixture("discount_over_100_percent.xml"), "ERROR;123;"},
    {"HeaderCompletion", ErpFixture("new_place_order_id_too_long.xml"), "ERROR;124;"},
    {"NewOrganisation", ErpFixture("new_place_postcode_too_long.xml"), "ERROR;125;"},
    {"BillOfMaterial", ErpFixture("final_product_part_quantity_zero.xml"), "ERROR;125;"},
    {"LineDiscount", ErpFixture("discount_too_large_for_line.xml"), "ERROR;126;"},
    // A part's quantity beyond numeric(19,6): the error arises outside every TRY, after the
    // header and the ordinary line are written, and ends the batch.
    {"ErrorOutsideATry", Edit(kFinalProduct, "<mnozstvi>3</mnozstvi>", "<mnozstvi>100000000000000</mnozstvi>"),
     "ERROR;999;"},
    {"RefusedDocument", Edit(kFinalProduct, "<klient>101</klient>", "<klient>101.7</klient>"),
     "ERROR;130; V XML dávce není celé číslo v údaji: \"klient\""},
};

INSTANTIATE_TEST_SUITE_P(AllOrNothing, ImportFailure, ::testing::ValuesIn(kFailureCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Import, FailureNeverTouchesTheOrderFoundByItsPairingMark) {
  // Pairing mark of order 1, a new delivery place, a line on the blocked stock record: the
  // failure used to delete order 1 (3,121.65 CZK) with its lines.
  std::string xml = Edit(ErpFixture("new_place_failing_line.xml"), "</doruceni>",
                         "</doruceni><puvodniExpedicniPrikaz>EXP-2024-0117</puvodniExpedicniPrikaz>");
  const std::vector<std::string> before = Snapshot();
  ASSERT_EQ(Column("SELECT ParovaciZnak FROM TabDokladyZbozi WHERE ID = 1"), std::vector<std::string>{"EXP-2024-0117"});
  const std::vector<std::string> lines = run(xml);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].substr(0, 10), "ERROR;122;") << lines[0];
  EXPECT_EQ(Snapshot(), before);
}

TEST_F(Import, EightSimultaneousFinalProductsEachGetTheirOwnBillOfMaterial) {
  // Eight orders of the same product, each with its own quantity of the part on stock
  // record 2 (goods card 2): 11 to 18 for 2 pieces.
  constexpr int kOrders = 8;
  std::vector<std::future<std::string>> lines;
  for (int i = 0; i < kOrders; ++i) {
    const auto doc = install_.write("p" + std::to_string(i) + ".xml",
                                    Edit(kFinalProduct, "<karta>2</karta>\n      <mnozstvi>3</mnozstvi>",
                                         "<karta>2</karta>\n      <mnozstvi>" + std::to_string(11 + i) + "</mnozstvi>"));
    lines.push_back(std::async(std::launch::async, [this, doc] {
      return install_.run({"-action", "new-order", "-file", doc.string()}).out;
    }));
  }
  for (int i = 0; i < kOrders; ++i) {
    const std::string line = lines[static_cast<std::size_t>(i)].get();
    SCOPED_TRACE(line);
    ASSERT_EQ(line.substr(0, 3), "OK;");
    const std::string id = line.substr(3, line.find(';', 3) - 3);
    // The final line's modification holds exactly this order's parts.
    const std::vector<std::string> modification =
        Column("SELECT IDZakazModif FROM TabPohybyZbozi WHERE IDDoklad = " + id + " AND IDZakazModif IS NOT NULL");
    ASSERT_EQ(modification.size(), 1u);
    const std::string quantity = std::to_string(11 + i);
    EXPECT_EQ(Column("SELECT CONVERT(nvarchar, nizsi) + N'/' + CONVERT(nvarchar, mnozstvi * 2) FROM TabKvazby "
                     "WHERE IDZakazModif = " + modification[0] + " ORDER BY nizsi"),
              (std::vector<std::string>{"2/" + quantity + ".000000", "3/2.000000", "4/1.000000"}));
  }
  EXPECT_EQ(Column("SELECT COUNT(*) FROM TabZakazModif"), std::vector<std::string>{std::to_string(1 + kOrders)});
  EXPECT_EQ(Column("SELECT COUNT(*) FROM TabKvazbyImp"), std::vector<std::string>{"0"});
}

TEST_F(Import, ConnectionLostInsideTheTransactionLeavesNothing) {
  // Another session holds the staging lock, so the import stops inside its transaction after
  // writing its header and ordinary line; then its process dies.
  if (!server_.logs_batches()) GTEST_SKIP() << "needs erpsim's batch log to see the batch arrive";
  const std::vector<std::string> before = Snapshot();
  Column("DECLARE @r int EXEC @r = sp_getapplock @Resource=N'TabKvazbyImp', @LockMode=N'Exclusive', "
         "@LockOwner=N'Session' SELECT @r");
  const auto doc = install_.write("a.xml", kFinalProduct);
  auto quelvo = install_.start({"-action", "new-order", "-file", doc.string()}, install_.dir() / "out.txt");
  // The import's transaction holds the store once a read of another session times out.
  bool held = false;
  for (int i = 0; i < 600 && !held; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    auto probe = inspect_.create_query();
    probe->set_text("SET LOCK_TIMEOUT 0 SELECT COUNT(*) FROM TabDokladyZbozi");
    try {
      probe->open();
    } catch (const std::exception&) {
      held = true;
    }
  }
  ASSERT_TRUE(held) << "the import never opened its transaction";
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  quelvo->stop(SIGKILL);
  Column("SET LOCK_TIMEOUT -1 EXEC sp_releaseapplock @Resource=N'TabKvazbyImp', @LockOwner=N'Session' SELECT 1");
  EXPECT_EQ(Snapshot(), before);
}

}  // namespace
