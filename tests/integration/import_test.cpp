// new-order end to end: the real binary, the real ODBC driver, erpsim with its demo data.
// What the batch leaves in every ERP table is checked by erpsim's own tests of the same
// fixture batches; here: what the program sends, the result line, and the key rows.
#include <gtest/gtest.h>

#include <iconv.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <thread>

#include "integration/erp_snapshot.h"
#include "integration/import_fixture.h"
#include "support/batch_log.h"

namespace {

using testsupport::IniKeys;
using testsupport::with_setting;
using testsupport::golden_batch_file;
using testsupport::edited;
using testsupport::Import;

const std::string kSideTable = golden_batch_file("side_table.sql");
const std::string kCommit = "COMMIT TRAN\r\n";
const std::string kRollBack = "IF @@TRANCOUNT > 0 ROLLBACK TRAN\r\n";
constexpr const char* kNoBatchLog = "what the program sent: only erpsim logs the batches it receives";

struct FixtureCase {
  const char* name;
  const char* line;
  std::string err = {};  // standard error: what the line does not say
};

class ImportFixture : public Import, public ::testing::WithParamInterface<FixtureCase> {};

TEST_P(ImportFixture, SendsTheSideTableAndTheBatchOnceAndWritesOneLine) {
  const FixtureCase& c = GetParam();
  expected_err_ = c.err;
  EXPECT_EQ(run(golden_batch_file(std::string(c.name) + ".xml")), std::vector<std::string>{c.line});
  if (!server_.logs_batches()) GTEST_SKIP() << kNoBatchLog;
  // The program ends the batch's transaction: COMMIT after a success row, else ROLLBACK.
  // Before a commit, an order with a pairing mark reads the ID of one of its new lines, to
  // look for should the commit's reply be lost.
  const std::string line = c.line;
  const bool ok = line.rfind("OK;", 0) == 0;
  std::vector<std::string> expected{kSideTable, golden_batch_file(std::string(c.name) + ".sql")};
  if (ok && golden_batch_file(std::string(c.name) + ".xml").find("<puvodniExpedicniPrikaz>") != std::string::npos)
    expected.push_back("SELECT MAX(ID) FROM TabPohybyZbozi WHERE IDDoklad=" + line.substr(3, line.find(';', 3) - 3) + "\r\n");
  expected.push_back(ok ? kCommit : kRollBack);
  EXPECT_EQ(statements_sent(), expected);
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
    // The batch's step 5 gives the new delivery place's line also when the final product's bill
    // of materials failed; standard error says which of them the document had.
    {"new_place_postcode_too_long", "ERROR;125;Chyba při ukládání nové organizace", testsupport::kPlaceNotSavedErr},
    {"final_product_part_quantity_zero", "ERROR;125;Chyba při ukládání nové organizace", testsupport::kBillOfMaterialsErr},
    {"discount_too_large_for_line", "ERROR;126;Chyba při update položky objednávky"},
};

INSTANTIATE_TEST_SUITE_P(ErpFixtures, ImportFixture, ::testing::ValuesIn(kFixtureCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Import, MatchedPairingMarkCreatesNoHeaderAndWritesTheNonCzkLineForm) {
  ASSERT_EQ(run(golden_batch_file("matched_pairing_mark.xml")), std::vector<std::string>{"OK;1;100/00001;"});
  EXPECT_EQ(counts()[0], "3");
  EXPECT_EQ(column("SELECT Poznamka FROM TabDokladyZbozi WHERE ID = 1"),
            std::vector<std::string>{"Dodat do 14:00; vjezd z ulice"});
  EXPECT_EQ(column("SELECT VstupniCena FROM TabPohybyZbozi WHERE IDDoklad = 1 AND IDZboSklad = 5"),
            std::vector<std::string>{"4"});
}

// SQL Server drops a backslash and the line break after it from a string constant; the
// batch's literals keep both. (Every line break of a batch travels as CR LF.)
TEST_F(Import, NoteWithABackslashBeforeALineBreakArrivesWhole) {
  const std::string xml = edited(golden_batch_file("existing_place_ordinary_lines.xml"), "Doprava zdarma; volat předem",
                               "C:\\dir\\&#13;\nD:\\dir\\\nE:\\&#13;konec\\");
  ASSERT_EQ(run(xml), std::vector<std::string>{"OK;4;100/00003;"});
  EXPECT_EQ(column("SELECT Poznamka FROM TabDokladyZbozi WHERE ID = 4"),
            std::vector<std::string>{"C:\\dir\\\r\nD:\\dir\\\r\nE:\\\r\nkonec\\"});
}

TEST_F(Import, FailingLineOnANewPlaceRemovesTheDocumentAndTheOrganisation) {
  const std::vector<std::string> before = counts();
  ASSERT_EQ(run(golden_batch_file("new_place_failing_line.xml")).at(0).substr(0, 10), "ERROR;122;");
  EXPECT_EQ(counts(), before);
}

TEST_F(Import, FinalProductFromThreePartsAndTheSamePartsAgain) {
  const std::string xml = golden_batch_file("final_product_new.xml");
  ASSERT_EQ(run(xml), std::vector<std::string>{"OK;4;100/00003;"});
  // One line for the product (no line per part): price 10+20+30, discount from rabat 0.1.
  EXPECT_EQ(column("SELECT IDZboSklad FROM TabPohybyZbozi WHERE IDDoklad = 4 ORDER BY ID"),
            (std::vector<std::string>{"5", "9"}));
  EXPECT_EQ(column("SELECT JCbezDaniKC FROM TabPohybyZbozi WHERE IDDoklad = 4 AND IDZboSklad = 9"),
            std::vector<std::string>{"60"});
  EXPECT_EQ(column("SELECT SlevaZboKmen FROM TabPohybyZbozi WHERE IDDoklad = 4 AND IDZboSklad = 9"),
            std::vector<std::string>{"10"});
  EXPECT_EQ(column("SELECT Kod FROM TabZakazModif WHERE ID = 2"), std::vector<std::string>{"001"});
  // 3 parts for 2 pieces are 1.5, not 1.
  EXPECT_EQ(column("SELECT mnozstvi FROM TabKvazby WHERE vyssi = 8 AND nizsi = 2"),
            std::vector<std::string>{"1.5"});

  ASSERT_EQ(run(xml), std::vector<std::string>{"OK;5;100/00004;"});
  EXPECT_EQ(column("SELECT COUNT(*) FROM TabZakazModif"), std::vector<std::string>{"2"});
  EXPECT_EQ(column("SELECT IDZakazModif FROM TabPohybyZbozi WHERE IDDoklad = 5 AND IDZboSklad = 9"),
            std::vector<std::string>{"2"});
}

TEST_F(Import, EmptyOptionalElementsBehaveAsAbsent) {
  std::string xml = golden_batch_file("existing_place_ordinary_lines.xml");
  xml = edited(xml, "<asm>10</asm>", "<asm>10</asm>");
  xml = edited(xml, "<doruceni>",
             "<poznamka4></poznamka4><mnozstvi/><kampan/><puvodniExpedicniPrikaz/><doruceni>");
  ASSERT_EQ(run(xml), std::vector<std::string>{"OK;4;100/00003;"});
  // An empty contact person is no contact person.
  ASSERT_EQ(run(edited(xml, "<asm>10</asm>", "<asm/>")), std::vector<std::string>{"OK;5;100/00004;"});
  if (!server_.logs_batches()) GTEST_SKIP() << kNoBatchLog;
  EXPECT_EQ(statements_sent().at(1), golden_batch_file("existing_place_ordinary_lines.sql"));
  EXPECT_NE(statements_sent().at(4).find(" SET @IDKOs = null \r\n"), std::string::npos);
}

TEST_F(Import, RefusedDocumentsSendNothingButTheSideTable) {
  const std::string xml = golden_batch_file("new_place_failing_line.xml");
  auto missing = [](const char* name) {
    return std::string("ERROR;130; V XML dávce chybí udaj: \"") + name + "\"";
  };
  struct Case {
    std::string xml;
    std::string line;
  };
  const Case cases[] = {
      {edited(edited(xml, "<objednavka>", "<order>"), "</objednavka>", "</order>"), missing("objednavka")},
      {edited(edited(xml, "<hlavicka>", "<Hlavicka>"), "</hlavicka>", "</Hlavicka>"), missing("hlavicka")},
      {edited(xml, "<kelmarId>KLM-1006</kelmarId>", ""), missing("kelmarId")},
      {edited(xml, "<klient>100</klient>", ""), missing("klient")},
      {edited(xml, "<mena>1</mena>", ""), missing("mena")},
      {edited(xml, "<nazev>Novák – pobočka Kolín</nazev>", ""), missing("nazev")},
      {edited(xml, "<zeme>1</zeme>", ""), missing("zeme")},
      {edited(edited(xml, "<produkt>", "<x>"), "</produkt>", "</x>"), missing("produkt")},
      {edited(xml, "<nazvy>\n      </nazvy>", ""), missing("nazvy")},
      {edited(edited(xml, "<polozky>", "<x>"), "</polozky>", "</x>"), missing("polozky")},
      {edited(xml, "<sklad>001</sklad>", ""), missing("sklad")},
      {edited(xml, "<karta>7</karta>", ""), missing("karta")},
      {edited(xml, "<rabat>0</rabat>", ""), missing("rabat")},
      {edited(xml, "<ovlivnujeMC>0</ovlivnujeMC>", ""), missing("ovlivnujeMC")},
      // A part of a final product needs the product data.
      {edited(xml, "<ovlivnujeMC>0</ovlivnujeMC>", "<ovlivnujeMC>1</ovlivnujeMC>"),
       "ERROR;130; modelové číslo není vyplněno."},
      // Values that cannot be read or converted: the general failure, code 999.
      {edited(xml, "<rabat>0</rabat>", "<rabat>abc</rabat>"),
       "ERROR;999; 'abc' is not a valid floating point value"},
      {edited(xml, "<kelmarId>KLM-1006</kelmarId>", "<kelmarId/>"),
       "ERROR;999; Údaj \"kelmarId\" v XML dávce není vyplněn"},
      {edited(xml, "<mena>1</mena>", "<mena>1<!-- CZK --></mena>"),
       "ERROR;999; Údaj \"mena\" v XML dávce nemá jednoduchou textovou hodnotu"},
  };
  const std::vector<std::string> before = counts();
  int sent = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(run(c.xml), std::vector<std::string>{c.line});
    if (!server_.logs_batches()) continue;
    const std::vector<std::string> now = statements_sent();
    ASSERT_EQ(now.size(), static_cast<std::size_t>(sent + 1));
    EXPECT_EQ(now.back(), kSideTable);
    sent = static_cast<int>(now.size());
  }
  EXPECT_EQ(counts(), before);

  // A document that does not parse stops even before the side table.
  const std::vector<std::string> lines = run(edited(xml, "</objednavka>", ""));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].rfind("ERROR;999; XML dávku nelze načíst: the document ends too early", 0), 0u)
      << lines[0];
  if (!server_.logs_batches()) GTEST_SKIP() << kNoBatchLog;
  EXPECT_EQ(statements_sent().size(), static_cast<std::size_t>(sent));
}

TEST_F(Import, NumberInjectionIsRefusedInEveryNumberElement) {
  const std::string xml = golden_batch_file("new_place_failing_line.xml");
  const std::pair<const char*, const char*> elements[] = {
      {"<klient>100</klient>", "klient"}, {"<mena>1</mena>", "mena"},
      {"<zeme>1</zeme>", "zeme"},         {"<karta>1</karta>", "karta"},
      {"<mnozstvi>2</mnozstvi>", "mnozstvi"}, {"<cena>389.5</cena>", "cena"},
  };
  const std::string attack = "1 DELETE FROM TabCisOrg --";
  std::vector<std::pair<std::string, std::string>> cases;
  for (const auto& [element, name] : elements) {
    cases.push_back({edited(xml, element, std::string("<") + name + ">" + attack + "</" + name + ">"), name});
  }
  cases.push_back({edited(xml, "<klient>100</klient>", "<klient>100</klient><asm>" + attack + "</asm>"), "asm"});
  cases.push_back({edited(xml, "<nazev>", "<id>" + attack + "</id><nazev>"), "id"});

  const std::vector<std::string> before = counts();
  for (const auto& [doc, name] : cases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(run(doc), std::vector<std::string>{"ERROR;130; V XML dávce není číslo v údaji: \"" + name + "\""});
  }
  EXPECT_EQ(counts(), before);
  if (!server_.logs_batches()) GTEST_SKIP() << kNoBatchLog;
  EXPECT_EQ(statements_sent(), std::vector<std::string>(cases.size(), kSideTable));
}

TEST_F(Import, ConcurrentNewDeliveryPlacesGetDifferentNumbers) {
  const std::string xml = golden_batch_file("new_place_unmatched_pairing_mark_eur.xml");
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
  EXPECT_EQ(column("SELECT CisloOrg FROM TabCisOrg WHERE CisloOrg > 201 ORDER BY CisloOrg"),
            (std::vector<std::string>{"202", "203"}));
  EXPECT_NE(lines[0].substr(lines[0].size() - 6), lines[1].substr(lines[1].size() - 6));
}

TEST_F(Import, NewDeliveryPlaceNumberWaitsForTheLockHeldByAnotherSession) {
  // Another session's transaction holds the lock, as a concurrent import would between its
  // MAX+1 and its commit, and inserts organisation 202 before it commits: the import must
  // wait and then take 203, never a second 202.
  if (!server_.logs_batches()) GTEST_SKIP() << "needs erpsim's batch log to see the batch arrive";
  column("BEGIN TRAN DECLARE @r int EXEC @r = sp_getapplock @Resource=N'TabCisOrg.CisloOrg', "
         "@LockMode=N'Exclusive', @LockOwner=N'Transaction' "
         "INSERT INTO TabCisOrg (CisloOrg, NadrizenaOrg, Nazev) VALUES (202, 100, N'other') SELECT @r");
  const auto doc = install_.write("a.xml", golden_batch_file("new_place_unmatched_pairing_mark_eur.xml"));
  std::future<std::string> line = std::async(std::launch::async, [&] {
    return install_.run({"-action", "new-order", "-file", doc.string()}).out;
  });
  for (int i = 0; i < 600 && statements_sent().size() < 1; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_GE(statements_sent().size(), 1u) << "the import never started";
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  column("COMMIT SELECT 1");
  EXPECT_EQ(line.get(), "OK;4;100/00003;203;\r\n");
  EXPECT_EQ(column("SELECT COUNT(*) FROM TabCisOrg WHERE CisloOrg = 202"), std::vector<std::string>{"1"});
}

std::string converted(const std::string& utf8, const char* to) {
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
  const std::string xml = edited(golden_batch_file("new_place_unmatched_pairing_mark_eur.xml"),
                               "<nazev>Möbelhaus Grün – Lager Linz</nazev>",
                               "<nazev>Příliš žluťoučký kůň – sklad</nazev>");
  const std::string body = xml.substr(xml.find("?>") + 2);
  const std::string docs[] = {
      converted("<?xml version=\"1.0\" encoding=\"windows-1250\"?>" + body, "WINDOWS-1250"),
      "\xFF\xFE" + converted("<?xml version=\"1.0\" encoding=\"UTF-16\"?>" + body, "UTF-16LE"),
  };
  for (const std::string& doc : docs) ASSERT_EQ(run(doc, "cs_CZ.ISO-8859-2").at(0).substr(0, 3), "OK;");
  EXPECT_EQ(column("SELECT Nazev FROM TabCisOrg WHERE CisloOrg > 201"),
            std::vector<std::string>(2, "Příliš žluťoučký kůň – sklad"));
}

TEST_F(Import, WarehouseAndSeriesAreReadAfterTheConnection) {
  install_.write_ini(with_setting(settings(), "Sklad", ""));
  EXPECT_EQ(run(golden_batch_file("final_product_new.xml")),
            std::vector<std::string>{"ERROR;111;V Quelvo.ini souboru nebyl zadán sklad pro ukládání objednávek"});
  IniKeys without_series = settings();
  std::erase_if(without_series, [](const auto& kv) { return kv.first == "RadaDok"; });
  install_.write_ini(without_series);
  const auto order = install_.write("order.xml", golden_batch_file("final_product_new.xml"));
  const auto r = install_.run({"-action", "new-order", "-file", order.string()});
  EXPECT_EQ(testsupport::crlf_lines(r.out),
            std::vector<std::string>{
                "ERROR;112;V Quelvo.ini souboru nebyla zadána řada dokladu pro ukládání objednávek"});
  // An absent key, not an empty one: the operator is told which.
  EXPECT_NE(r.err.find("the key \"RadaDok\" is missing from section [Nastaveni]"), std::string::npos) << r.err;
  if (!server_.logs_batches()) GTEST_SKIP() << kNoBatchLog;
  // Both runs logged in and sent nothing: the session options wait for a first statement.
  EXPECT_TRUE(statements_sent().empty());
}


// The example that the package installs and the zip holds is the one the manual explains,
// and it imports into the demo data.
TEST_F(Import, TheShippedExampleIsTheManualsAndImports) {
  const std::filesystem::path source = std::filesystem::path(TESTS_DIR) / "..";
  const std::string example = testsupport::read_file(source / "packaging" / "order.xml");
  const std::string manual = testsupport::read_file(source / "docs" / "operators-manual.md");
  const std::size_t start = manual.find("```xml\n", manual.find("## Order import"));
  ASSERT_NE(start, std::string::npos);
  EXPECT_EQ(manual.substr(start + 7, manual.find("```", start + 7) - start - 7), example);
  const std::vector<std::string> lines = run(example);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].substr(0, 3), "OK;") << lines[0];
}

}  // namespace
