// The ERP database's views and stored procedures, on the demo data: what the export and the
// import batch rely on beyond the batches of import_batch_test.cpp.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "erpsim/erp_database.h"

namespace {

using erpsim::SqlType;
using erptest::ErpDatabase;

// The export filters every view on CasAktualizace and writes each column by its field kind:
// the views must carry the date-time column and, between them, every kind the export knows.
TEST(ErpViews, CarryCasAktualizaceAndEveryColumnType) {
  ErpDatabase db;
  auto session = db.session();
  std::set<SqlType> types;
  for (const char* view : {"hvw_ClientsOrganizace", "hvw_Delivery_Addresses", "hvw_Stock_Cards_SkladoveKarty",
                           "hvw_Orders_ObjednavkyZakazky", "hvw_Molvar_Currencies_CisMeny",
                           "hvw_Molvar_Countries_CisZemi"}) {
    SCOPED_TRACE(view);
    const enginetest::Recorded r = ErpDatabase::run(*session, std::string("select * From ") + view);
    ASSERT_EQ(r.sets.size(), 1u);
    EXPECT_FALSE(r.rows[0].empty()) << "no demo rows";
    bool has_time = false;
    for (const erpsim::ColumnInfo& column : r.sets[0]) {
      types.insert(column.type);
      if (column.name == "CasAktualizace") has_time = column.type == SqlType::DateTime;
    }
    EXPECT_TRUE(has_time) << "no datetime CasAktualizace";
  }
  for (SqlType wanted : {SqlType::TinyInt, SqlType::SmallInt, SqlType::Int, SqlType::BigInt, SqlType::Bit,
                         SqlType::Real, SqlType::Float, SqlType::Decimal, SqlType::Money, SqlType::DateTime,
                         SqlType::DateTime2, SqlType::Date, SqlType::Time, SqlType::Char, SqlType::VarChar,
                         SqlType::NChar, SqlType::NVarChar, SqlType::VarBinary, SqlType::UniqueIdentifier}) {
    EXPECT_TRUE(types.count(wanted)) << "no view column of type " << static_cast<int>(wanted);
  }
}

struct ProcedureCase {
  const char* what;
  const char* batch;
  const char* rows;   // the first result set, "a|b|NULL" rows joined by "\n", when the batch succeeds
  const char* error;  // the error's text, when it fails
};

// Numbering, the ERP's refusals and hp_KVazbyImport's return value, called as the batch calls them.
TEST(ErpProcedures, BehaveAsTheImportExpects) {
  const ProcedureCase cases[] = {
      {"next number of a numbered group, the counter unmoved without reservation",
       "DECLARE @r nvarchar(30), @a bit "
       "EXEC hp_OZ_RegCislo_Autocislovanim N'C09', @r OUTPUT, @a OUTPUT, 0 "
       "EXEC hp_OZ_RegCislo_Autocislovanim N'C09', @r OUTPUT, @a OUTPUT, 0 "
       "SELECT @r, @a, (SELECT PosledniCislo FROM TabSkupinyZbozi WHERE SkupZbo = N'C09')",
       "C09-00002|1|1", nullptr},
      {"a number taken by hand is skipped, the reservation moves the counter",
       "INSERT INTO TabKmenZbozi (SkupZbo, RegCis, Nazev1) VALUES (N'C09', N'C09-00002', N'Ruční karta') "
       "DECLARE @r nvarchar(30), @a bit "
       "EXEC hp_OZ_RegCislo_Autocislovanim N'C09', @r OUTPUT, @a OUTPUT, 1 "
       "SELECT @r, @a, (SELECT PosledniCislo FROM TabSkupinyZbozi WHERE SkupZbo = N'C09')",
       "C09-00003|1|3", nullptr},
      {"a group without numbering gives no number",
       "DECLARE @r nvarchar(30) = N'x', @a bit "
       "EXEC hp_OZ_RegCislo_Autocislovanim N'A01', @r OUTPUT, @a OUTPUT, 1 SELECT @r, @a",
       "NULL|0", nullptr},
      {"unknown goods group",
       "DECLARE @r nvarchar(30), @a bit EXEC hp_OZ_RegCislo_Autocislovanim N'X99', @r OUTPUT, @a OUTPUT, 1",
       nullptr, "Skupina zboží X99 neexistuje."},
      {"header without currency: home currency; series 200 gives no order number",
       "DECLARE @id int "
       "EXEC hp_InsertHlavickyOZ @IDENT=@id OUT, @Sklad=N'001', @DruhPohybu=9, @RadaDokladu=N'200', @Mena=NULL, @CisloOrg=101 "
       "SELECT ID, PoradoveCislo, CisloZakazky, Mena, Kurz, KurzEuro, Vstupnicena FROM TabDokladyZbozi WHERE ID = @id",
       "4|2|NULL|CZK|1.000000|25.125000|0", nullptr},
      {"header in HUF takes its rate per 100 units",
       "DECLARE @id int "
       "EXEC hp_InsertHlavickyOZ @IDENT=@id OUT, @Sklad=N'001', @DruhPohybu=9, @RadaDokladu=N'100', @Mena=N'HUF', @CisloOrg=101 "
       "SELECT CisloZakazky, Mena, Kurz, JednotkaMeny, Vstupnicena FROM TabDokladyZbozi WHERE ID = @id",
       "100/00003|HUF|6.450000|100|4", nullptr},
      {"unknown organisation",
       "DECLARE @id int EXEC hp_InsertHlavickyOZ @IDENT=@id OUT, @Sklad=N'001', @DruhPohybu=9, "
       "@RadaDokladu=N'100', @Mena=N'CZK', @CisloOrg=999",
       nullptr, "Organizace číslo 999 neexistuje."},
      {"unknown series",
       "DECLARE @id int EXEC hp_InsertHlavickyOZ @IDENT=@id OUT, @Sklad=N'001', @DruhPohybu=9, "
       "@RadaDokladu=N'999', @Mena=N'CZK', @CisloOrg=100",
       nullptr, "Řada dokladů 999 pro druh pohybu 9 neexistuje."},
      {"unknown currency",
       "DECLARE @id int EXEC hp_InsertHlavickyOZ @IDENT=@id OUT, @Sklad=N'001', @DruhPohybu=9, "
       "@RadaDokladu=N'100', @Mena=N'XYZ', @CisloOrg=100",
       nullptr, "Měna XYZ neexistuje."},
      {"unknown stock record",
       "DECLARE @id int EXEC hp_InsertPolozkyOZ @IDENT=@id OUT, @IDDoklad=1, @DruhPohybu=9, @IDZboSklad=99, @Mnozstvi=1",
       nullptr, "Stav skladu ID 99 neexistuje."},
      {"deleting a document removes its lines and extension record; deleting it again is no error",
       "EXEC hp_SmazDokladOZ @IDDoklad=1 EXEC hp_SmazDokladOZ @IDDoklad=1 "
       "SELECT (SELECT COUNT(*) FROM TabDokladyZbozi WHERE ID = 1), (SELECT COUNT(*) FROM TabPohybyZbozi WHERE IDDoklad = 1), "
       "(SELECT COUNT(*) FROM TabDokladyZbozi_EXT WHERE ID = 1), (SELECT COUNT(*) FROM TabPohybyZbozi)",
       "0|0|0|1", nullptr},
      {"bill import without staging rows fails with 1",
       "DECLARE @r int EXEC @r = hp_KVazbyImport 0, N'C09', NULL, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, N'001', 0, 1, 0, 0 "
       "SELECT @r",
       "1", nullptr},
      {"bill import with an unknown lower item fails with 1 and imports nothing",
       "INSERT INTO TabKvazbyImp (Vyssi_SkupZbo, Vyssi_Nazev1, ZakazModif_Rada, ZakazModif_Kod, mnozstvi, Nizsi_ID) "
       "VALUES (N'C09', N'Stůl', N'TPV', N'001', 1, 999) "
       "DECLARE @r int EXEC @r = hp_KVazbyImport 0, N'C09', NULL, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, N'001', 0, 1, 0, 0 "
       "SELECT @r, (SELECT COUNT(*) FROM TabKmenZbozi), (SELECT COUNT(*) FROM TabKvazby)",
       "1|7|4", nullptr},
      {"bill import whose product group is not a number fails with 1 and imports nothing",
       "CREATE TABLE TabKvazbyImp_EXT (ID INT NULL, _Vyssi_NazevAnglicky NVARCHAR(100) NULL, "
       "_Vyssi_ProductGroupID NVARCHAR(30) NULL, _Vyssi_GTIN NVARCHAR(14) NULL) "
       "INSERT INTO TabKvazbyImp (Vyssi_SkupZbo, Vyssi_Nazev1, ZakazModif_Rada, ZakazModif_Kod, mnozstvi, Nizsi_ID) "
       "VALUES (N'C09', N'Stůl', N'TPV', N'001', 1, 5) "
       "INSERT INTO TabKvazbyImp_EXT (ID, _Vyssi_ProductGroupID) VALUES (SCOPE_IDENTITY(), N'SEATING') "
       "DECLARE @r int EXEC @r = hp_KVazbyImport 0, N'C09', NULL, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, N'001', 0, 1, 0, 0 "
       "SELECT @r, (SELECT COUNT(*) FROM TabKmenZbozi), (SELECT COUNT(*) FROM TabZakazModif), (SELECT COUNT(*) FROM TabKvazby)",
       "1|7|1|4", nullptr},
      {"bill import under a modification code the product already has fails with 1",
       "INSERT INTO TabKvazbyImp (Vyssi_SkupZbo, Vyssi_RegCis, Vyssi_Nazev1, ZakazModif_Rada, ZakazModif_Kod, mnozstvi, Nizsi_ID) "
       "VALUES (N'C09', N'C09-00001', N'Křeslo RELAX', N'TPV', N'001', 1, 5) "
       "DECLARE @r int EXEC @r = hp_KVazbyImport 0, N'C09', N'C09-00001', 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, N'001', 0, 1, 0, 0 "
       "SELECT @r, (SELECT COUNT(*) FROM TabZakazModif), (SELECT COUNT(*) FROM TabKvazby)",
       "1|1|4", nullptr},
  };
  for (const ProcedureCase& c : cases) {
    SCOPED_TRACE(c.what);
    ErpDatabase db;
    auto session = db.session();
    if (c.error) {
      const enginetest::Recorded r = ErpDatabase::execute(*session, c.batch);
      EXPECT_FALSE(r.ok);
      EXPECT_EQ(r.messages_text(), std::string("50000: ") + c.error);
    } else {
      EXPECT_EQ(ErpDatabase::query(*session, c.batch), c.rows);
    }
  }
}

}  // namespace
