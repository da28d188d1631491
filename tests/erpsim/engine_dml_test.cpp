// Data and definition statements: counts, identities and defaults, constraint and conversion
// errors, ALTER TABLE ADD with COLUMNPROPERTY (the side-table statement), temporary tables.
#include <gtest/gtest.h>

#include "erpsim/engine_recorder.h"

namespace {

using enginetest::Engine;

const char* const kTable =
    "CREATE TABLE T_Item (ID int IDENTITY(5,1) NOT NULL, Kod nvarchar(5) NOT NULL, Pocet int NULL, "
    "Cena numeric(19,6) NOT NULL DEFAULT 0, Kdy datetime NULL DEFAULT GETDATE(), CONSTRAINT PK_T_Item PRIMARY KEY (Kod))";

TEST(EngineDml, StatementsCountRowsAndKeepIdentities) {
  Engine e;
  ASSERT_TRUE(e.run(kTable).ok);
  auto r = e.run(
      "INSERT INTO T_Item (Kod, Pocet) VALUES (N'a', 1)\n"
      "SELECT SCOPE_IDENTITY(), @@IDENTITY, @@ROWCOUNT\n"
      "INSERT INTO T_Item (Kod, Pocet) SELECT Kod + N'x', Pocet + 1 FROM T_Item\n"
      "UPDATE T_Item SET Pocet = Pocet * 10 WHERE Kod LIKE N'a%'\n"
      "DELETE T_Item WHERE Kod = N'ax'\n"
      "SELECT ID, Kod, Pocet, Cena, CASE WHEN Kdy IS NULL THEN 0 ELSE 1 END FROM T_Item");
  ASSERT_TRUE(r.ok) << r.messages_text();
  EXPECT_EQ(r.set_text(0), "5|5|1");
  EXPECT_EQ(r.set_text(1), "5|a|10|0.000000|1");
  EXPECT_EQ(r.dones, (std::vector<std::string>{"done 1", "done 1", "done 1", "done 2", "done 1", "done 1"}));
  auto quiet = e.run("SET NOCOUNT ON\nUPDATE T_Item SET Pocet = 0");
  EXPECT_EQ(quiet.dones, std::vector<std::string>{"done -"});
}

TEST(EngineDml, ViolationsAndBadValuesAreRefusedWithSqlServerErrors) {
  Engine e;
  ASSERT_TRUE(e.run(kTable).ok);
  ASSERT_TRUE(e.run("INSERT INTO T_Item (Kod) VALUES (N'a')").ok);
  struct Case {
    const char* sql;
    int number;
    const char* text;
  } cases[] = {
      {"INSERT INTO T_Item (Kod) VALUES (NULL)", 515,
       "Cannot insert the value NULL into column 'Kod', table 'ERP.dbo.T_Item'; column does not allow nulls. INSERT fails."},
      {"UPDATE T_Item SET Cena = NULL", 515,
       "Cannot insert the value NULL into column 'Cena', table 'ERP.dbo.T_Item'; column does not allow nulls. UPDATE fails."},
      {"INSERT INTO T_Item (Kod) VALUES (N'a')", 2627,
       "Violation of PRIMARY KEY constraint 'PK_T_Item'. Cannot insert duplicate key in object 'dbo.T_Item'."},
      {"INSERT INTO T_Item (Kod, Pocet) VALUES (N'b', N'x')", 245,
       "Conversion failed when converting the nvarchar value 'x' to data type int."},
      {"INSERT INTO T_Item (Kod) VALUES (N'toolong')", 8152, "String or binary data would be truncated."},
      {"INSERT INTO T_Item (ID, Kod) VALUES (1, N'c')", 544,
       "Cannot insert explicit value for identity column in table 'T_Item' when IDENTITY_INSERT is set to OFF."},
      {"INSERT INTO T_Missing VALUES (1)", 208, "Invalid object name 'T_Missing'."},
      {"CREATE TABLE T_Item (X int)", 2714, "There is already an object named 'T_Item' in the database."},
      {"DROP TABLE T_Missing", 3701, "Cannot drop the table 'T_Missing', because it does not exist or you do not have permission."},
  };
  for (const auto& c : cases) {
    auto r = e.run(c.sql);
    EXPECT_EQ(r.messages_text(), std::to_string(c.number) + ": " + c.text) << c.sql;
  }
  // Each statement is atomic: nothing of the failed ones stayed.
  EXPECT_EQ(e.run("SELECT COUNT(*), MAX(Cena) FROM T_Item").set_text(), "1|0.000000");
}

// The side-table statement of the import: creates the table, or adds the columns it lacks.
TEST(EngineDml, SideTableStatementCreatesOrCompletesTheTable) {
  const std::string side =
      "IF OBJECT_ID('T_Side') IS NULL \r  Begin \r"
      "    CREATE TABLE T_Side(ID INT Null, _A NVARCHAR(100) Null, _B NVARCHAR(30) Null) \r\t End \rElse \r  Begin \r"
      "    IF COLUMNPROPERTY(OBJECT_ID(N'dbo.T_Side'),N'_A',N'AllowsNull') IS NULL \r"
      "      ALTER TABLE dbo.T_Side ADD _A NVARCHAR(100) NULL \r"
      "    IF COLUMNPROPERTY(OBJECT_ID(N'dbo.T_Side'),N'_B',N'AllowsNull') IS NULL \r"
      "      ALTER TABLE dbo.T_Side ADD _B NVARCHAR(30) NULL \r  End \r";
  Engine e;
  auto first = e.run(side);
  ASSERT_TRUE(first.ok) << first.messages_text();
  EXPECT_EQ(e.run("SELECT COLUMNPROPERTY(OBJECT_ID(N'dbo.T_Side'), N'_B', N'AllowsNull')").set_text(), "1");

  Engine older;
  ASSERT_TRUE(older.run("CREATE TABLE T_Side (ID int NOT NULL, _A nvarchar(100) NULL)").ok);
  ASSERT_TRUE(older.run("INSERT INTO T_Side (ID, _A) VALUES (1, N'kept')").ok);
  for (int i = 0; i < 2; ++i) {
    auto r = older.run(side);
    ASSERT_TRUE(r.ok && r.messages.empty()) << r.messages_text();
  }
  EXPECT_EQ(older.run("SELECT ID, _A, _B FROM T_Side").set_text(), "1|kept|NULL");
  EXPECT_EQ(older.run("SELECT COLUMNPROPERTY(OBJECT_ID(N'dbo.T_Side'), N'ID', N'AllowsNull'), "
                      "COLUMNPROPERTY(OBJECT_ID(N'dbo.T_Side'), N'Nope', N'AllowsNull')")
                .set_text(),
            "0|NULL");
}

TEST(EngineDml, TemporaryTablesArePrivateToTheirSession) {
  Engine e;
  auto other = e.another_session();
  const std::string head =
      "IF (OBJECT_ID(N'TempDB..#PomTab_ZK' ) IS NULL) \r  CREATE TABLE #PomTab_ZK (ID integer NULL) \rELSE delete #PomTab_ZK \r";
  ASSERT_TRUE(e.run(head + "INSERT INTO #PomTab_ZK(ID)VALUES(7)").ok);
  EXPECT_EQ(e.run(head + "INSERT INTO #PomTab_ZK(ID)VALUES(8) SELECT ID FROM #PomTab_ZK").set_text(), "8");
  EXPECT_EQ(e.run("SELECT CASE WHEN OBJECT_ID('#PomTab_ZK') IS NULL THEN 0 ELSE 1 END").set_text(), "0");

  enginetest::Recorded r;
  enginetest::RecordingSink sink(r);
  other->execute_batch("IF OBJECT_ID(N'tempdb..#PomTab_ZK') IS NOT NULL SELECT 1 ELSE SELECT 0", sink);
  EXPECT_EQ(r.set_text(), "0");
  enginetest::Recorded r2;
  enginetest::RecordingSink sink2(r2);
  other->execute_batch("SELECT * FROM #PomTab_ZK", sink2);
  ASSERT_EQ(r2.messages.size(), 1u);
  EXPECT_EQ(r2.messages[0].text, "Invalid object name '#PomTab_ZK'.");

  auto drop = e.run("IF OBJECT_ID(N'tempdb..#PomTab_ZK') IS NOT NULL BEGIN DROP TABLE #PomTab_ZK END\r\n");
  EXPECT_TRUE(drop.ok && drop.messages.empty()) << drop.messages_text();
  EXPECT_EQ(e.run("IF OBJECT_ID(N'tempdb..#PomTab_ZK') IS NOT NULL SELECT 1 ELSE SELECT 0").set_text(), "0");
}

}  // namespace
