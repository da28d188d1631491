// The import batches Quelvo sends (tests/batches, see its README), run on the ERP
// database with its demo data as Quelvo runs them: the session options, the side-table
// statement, then the batch. Checked: the row the batch returns, the rows it leaves in the
// ERP tables, and what the error path undoes.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "erpsim/erp_database.h"
#include "support/golden_batches.h"
#include "support/process.h"

namespace {

using erptest::ErpDatabase;

std::string fixture(const std::string& name) {
  return testsupport::golden_batch_file(name + ".sql");
}

// Runs an import as Quelvo does: the side-table statement, the batch, then COMMIT. Returns the
// first row of the batch's only result set, "a|b|NULL" (the demo ERP's procedures return none
// of their own; Quelvo itself takes the status row by its shape).
std::string import(erpsim::Session& session, const std::string& name) {
  ErpDatabase::run(session, fixture("side_table"));
  const enginetest::Recorded r = ErpDatabase::run(session, fixture(name));
  // As the program does once it has read a success row (a failure has rolled back already).
  ErpDatabase::run(session, "IF @@TRANCOUNT > 0 COMMIT TRAN");
  EXPECT_EQ(r.rows.size(), 1u) << name << ": result sets";
  if (r.rows.empty() || r.rows.front().empty()) {
    ADD_FAILURE() << name << " returned no row";
    return {};
  }
  return r.rows.front().front();
}

struct Check {
  std::string query;
  std::string expected;  // rows "a|b|NULL", joined by "\n"
};

struct BatchCase {
  std::string name;                 // the fixture, also the test's name
  std::vector<std::string> before;  // fixtures imported first, into the same database
  std::string result;               // the success row "@Ret|@IDH|@CisloZakazky|@IDAdr" or error row "@Ret|@Chyba"
  std::vector<Check> checks;
};

void PrintTo(const BatchCase& c, std::ostream* os) { *os << c.name; }

class ImportBatch : public ::testing::TestWithParam<BatchCase> {};

TEST_P(ImportBatch, LeavesTheExpectedRows) {
  const BatchCase& c = GetParam();
  ErpDatabase db;
  auto session = db.session();
  for (const std::string& earlier : c.before) import(*session, earlier);

  EXPECT_EQ(import(*session, c.name), c.result);
  for (const Check& check : c.checks) EXPECT_EQ(ErpDatabase::query(*session, check.query), check.expected) << check.query;

  // Both ways out drop the line list and give back the locks on the organisation and
  // document numbers.
  EXPECT_EQ(ErpDatabase::query(*session, "SELECT OBJECT_ID(N'tempdb..#PomTab_ZK')"), "NULL");
  auto other = db.session();
  for (const char* lock : {"TabCisOrg.CisloOrg", "TabDokladyZbozi.PoradoveCislo"}) {
    EXPECT_EQ(ErpDatabase::query(*other, std::string("DECLARE @r int EXEC @r = sp_getapplock @Resource=N'") + lock +
                                             "', @LockMode=N'Exclusive', @LockOwner=N'Session', @LockTimeout=0 "
                                             "SELECT @r"),
              "0")
        << lock;
  }
}

const std::string kHeader =
    "SELECT ID, RadaDokladu, PoradoveCislo, CisloZakazky, CisloOrg, MistoUrceni, Mena, Vstupnicena, Poznamka, "
    "Text3, StredNaklad, NavaznaObjednavka, KontaktZam, KontaktOsoba, SumaKc, SumaVal, SlevaKc "
    "FROM TabDokladyZbozi WHERE ID = ";
const std::string kLinesOf =
    "SELECT IDZboSklad, CisloOrg, Mena, VstupniCena, Mnozstvi, JCbezDaniKC, JCbezDaniVal, SlevaZboKmen, "
    "NastaveniSlev, IDZakazModif, CCbezDaniKc FROM TabPohybyZbozi WHERE IDDoklad = ";
const std::string kCounts =
    "SELECT (SELECT COUNT(*) FROM TabDokladyZbozi), (SELECT COUNT(*) FROM TabPohybyZbozi), "
    "(SELECT COUNT(*) FROM TabCisOrg), (SELECT COUNT(*) FROM TabKmenZbozi), (SELECT COUNT(*) FROM TabZakazModif), "
    "(SELECT COUNT(*) FROM TabKvazby), (SELECT COUNT(*) FROM TabStavSkladu)";

// An ordinary line, then the final product's: the parts' prices summed, the first discount
// other than 100 %.
const std::string kFinalProductLines =
    "5|201|CZK|0|4.000000|120.000000|120.000000|0.00|4689|NULL|480.000000\n"
    "9|201|CZK|0|2.000000|60.000000|60.000000|10.00|4689|2|108.000000";

// The demo data holds 3 documents, 3 lines, 6 organisations, 7 goods cards, 1 modification
// with 4 bill rows in all, 8 stock records.
const BatchCase kCases[] = {
    {"existing_place_ordinary_lines", {}, "0|4|100/00003|",
     {{kHeader + "4",
       "4|100|3|100/00003|100|200|CZK|0|Doprava zdarma; volat předem|NULL|001|KLM-1001|NULL|1|2431.650000|2431.650000|116.850000"},
      {"SELECT _ModelNo, _GTIN, _ModelNoPcs, _ProductGrp, _Kampan FROM TabDokladyZbozi_EXT WHERE ID = 4",
       "Křeslo RELAX|08591234560016|NULL|SEATING|NULL"},
      {kLinesOf + "4 ORDER BY ID",
       "1|200|CZK|0|3.000000|389.500000|389.500000|10.00|4689|NULL|1051.650000\n"
       "4|200|CZK|0|2.000000|690.000000|690.000000|0.00|4689|NULL|1380.000000"},
      {kCounts, "4|5|6|7|1|4|8"}}},

    {"new_place_unmatched_pairing_mark_eur", {}, "0|4|100/00003|202",
     {{"SELECT ID, CisloOrg, NadrizenaOrg, Nazev, Ulice, PSC, Misto, IdZeme FROM TabCisOrg WHERE CisloOrg = 202",
       "7|202|102|Möbelhaus Grün – Lager Linz|Industriezeile 5|4020|Linz|AT"},
      {kHeader + "4",
       "4|100|3|100/00003|102|202|EUR|4|NULL|Lieferung bis 15 Uhr|001|KLM-1002|NULL|NULL|2386.880000|95.000000|125.620000"},
      {"SELECT _ModelNo, _GTIN, _ModelNoPcs, _ProductGrp, _Kampan FROM TabDokladyZbozi_EXT WHERE ID = 4",
       "NULL|NULL|2.000000|NULL|Winter '26"},
      {kLinesOf + "4", "3|202|EUR|4|1.000000|2512.500000|100.000000|5.00|4689|NULL|2386.880000"}}},

    {"matched_pairing_mark", {}, "0|1|100/00001|",
     {{kHeader + "1",
       "1|100|1|100/00001|100|200|CZK|0|Dodat do 14:00; vjezd z ulice|Doplněno z importu|001|K-2024-0117|NULL|1|3601.650000|3601.650000|116.850000"},
      {kLinesOf + "1 AND IDZboSklad = 5", "5|200|CZK|4|4.000000|120.000000|120.000000|0.00|4689|NULL|480.000000"},
      {kCounts, "3|4|6|7|1|4|8"}}},

    {"final_product_new", {}, "0|4|100/00003|",
     {{"SELECT ID, SkupZbo, RegCis, Nazev1, Nazev2, MJEvidence, Hmotnost, CelniNomenklatura FROM TabKmenZbozi WHERE ID = 8",
       "8|C09|C09-00002|Pohovka DUO|Pohovka DUO dvoumístná|ks|7.500000|94029000"},
      {"SELECT PosledniCislo FROM TabSkupinyZbozi WHERE SkupZbo = N'C09'", "2"},
      {"SELECT _NazevAnglicky, _ProductGroupID, _GTIN FROM TabKmenZbozi_EXT WHERE ID = 8",
       "Sofa DUO two-seater|2|08591234560023"},
      {"SELECT ZM.ID, ZM.Rada, ZM.Kod, ZD.IDKmenZbozi FROM TabZakazModif ZM "
       "INNER JOIN TabZakazModifDilce ZD ON ZD.IDZakazModif = ZM.ID WHERE ZM.ID > 1",
       "2|TPV|001|8"},
      // 3, 2 and 1 parts for 2 pieces
      {"SELECT nizsi, mnozstvi, IDZakazModif, IDVarianta FROM TabKvazby WHERE vyssi = 8 ORDER BY nizsi",
       "2|1.500000|2|NULL\n3|1.000000|2|NULL\n4|0.500000|2|NULL"},
      {"SELECT ID, IDKmenZbozi, IDSklad FROM TabStavSkladu WHERE IDKmenZbozi = 8", "9|8|001"},
      {kLinesOf + "4 ORDER BY ID", kFinalProductLines},
      {"SELECT SumaKc FROM TabDokladyZbozi WHERE ID = 4", "588.000000"},
      {"SELECT (SELECT COUNT(*) FROM TabKvazbyImp), (SELECT COUNT(*) FROM TabKvazbyImp_EXT)", "0|0"}}},

    {"final_product_same_parts_again", {"final_product_new"}, "0|5|100/00004|",
     {{kLinesOf + "5 ORDER BY ID", kFinalProductLines},
      {"SELECT PosledniCislo FROM TabSkupinyZbozi WHERE SkupZbo = N'C09'", "2"},
      {kCounts, "5|7|6|8|2|7|9"}}},

    // "|" leaves the server's message
    {"new_place_failing_line", {}, "2|Chyba SQL číslo: Stav skladu ID 7 je blokován: Inventura  sklad 001 uzavřen",
     {{kCounts, "3|3|6|7|1|4|8"},
      {"SELECT MAX(CisloOrg) FROM TabCisOrg", "201"}}},

    {"new_place_blocked_customer", {}, "1|Chyba SQL číslo: Organizace číslo 103 je blokována.",
     {{kCounts, "3|3|6|7|1|4|8"}}},

    // Every failure leaves the ERP as it was: the batch is one transaction.
    // the organisation's insert fails (the lock is given back, see above)
    {"new_place_postcode_too_long", {}, "5|", {{kCounts, "3|3|6|7|1|4|8"}}},

    // the header completion fails: the header goes with the new organisation
    {"new_place_order_id_too_long", {}, "4|", {{kCounts, "3|3|6|7|1|4|8"}}},

    // hp_KVazbyImport refuses a part of quantity 0: the document, its ordinary line, the
    // staging rows and the reserved number all go, though the delivery place existed
    {"final_product_part_quantity_zero", {}, "5|",
     {{kCounts, "3|3|6|7|1|4|8"},
      {"SELECT PosledniCislo, (SELECT COUNT(*) FROM TabKvazbyImp) FROM TabSkupinyZbozi WHERE SkupZbo = N'C09'",
       "1|0"}}},

    // a discount of 1000 % does not fit the line
    {"discount_too_large_for_line", {}, "6|", {{kLinesOf + "4", ""}, {kCounts, "3|3|6|7|1|4|8"}}},

    // an existing delivery place: the document goes all the same
    {"discount_over_100_percent", {}, "3|", {{kLinesOf + "4", ""}, {kCounts, "3|3|6|7|1|4|8"}}},
};

INSTANTIATE_TEST_SUITE_P(Fixtures, ImportBatch, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return info.param.name; });

}  // namespace
