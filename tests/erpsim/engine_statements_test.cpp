// Plain statements: the session options, the view check, the list query with its time filter,
// DDL and DML, temporary tables, and the errors of unknown objects and unsupported SQL.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>

#include "engine/run/store_impl.h"
#include "erpsim/engine_recorder.h"

namespace {

using enginetest::Engine;
using erpsim::SqlType;

const char* const kSessionOptions =
    "SET NOCOUNT ON\r\nSET ANSI_NULLS ON\r\nSET ANSI_NULL_DFLT_ON ON\r\nSET ANSI_PADDING ON\r\nSET ANSI_WARNINGS ON\r\n"
    "SET QUOTED_IDENTIFIER ON\r\nSET CURSOR_CLOSE_ON_COMMIT OFF\r\nSET CONCAT_NULL_YIELDS_NULL ON\r\n"
    "SET IMPLICIT_TRANSACTIONS OFF\r\nSET DATEFORMAT dmy\r\nSET DATEFIRST 1\r\nSET XACT_ABORT ON\r\nSET ARITHABORT ON\r\n"
    "SET NUMERIC_ROUNDABORT OFF\r\nSET LOCK_TIMEOUT -1\r\n";

// A table and a view over it, as the ERP's list views are built.
const char* const kViewFixture = R"(
CREATE TABLE T_Org (ID int IDENTITY(1,1) NOT NULL PRIMARY KEY, CisloOrg int NOT NULL, Nazev nvarchar(100) NULL,
  Castka numeric(19,6) NULL, Datum datetime NULL, Velky bigint NULL, Aktivni bit NOT NULL DEFAULT 1, Kurz float NULL)
)";
const char* const kView = R"(CREATE VIEW dbo.hvw_T_Org AS
SELECT O.CisloOrg, O.Nazev, O.Castka, O.Datum AS CasAktualizace, O.Velky, O.Aktivni, O.Kurz FROM T_Org O)";

class EngineStatements : public ::testing::Test {
 protected:
  Engine e;
  void SetUp() override {
    for (const char* batch : {kViewFixture, kView}) {
      auto r = e.run(batch);
      ASSERT_TRUE(r.ok) << r.messages_text();
      ASSERT_TRUE(r.messages.empty()) << r.messages_text();
    }
    auto r = e.run(
        "INSERT INTO T_Org (CisloOrg, Nazev, Castka, Datum, Velky, Kurz) VALUES "
        "(10, N'Žluťoučký kůň', 12.5, '20240101 10:00:00', 9000000000, 1.25), "
        "(11, NULL, NULL, '20240101 10:00:01', NULL, NULL), (12, N'Old', 0, '19991231 23:59:59', 1, 0)");
    ASSERT_TRUE(r.ok) << r.messages_text();
  }
};

TEST_F(EngineStatements, SessionOptionsBatchRunsSilently) {
  auto r = e.run(kSessionOptions);
  EXPECT_TRUE(r.ok);
  EXPECT_TRUE(r.messages.empty()) << r.messages_text();
  EXPECT_TRUE(r.sets.empty());
}

TEST_F(EngineStatements, ViewCheckAnswersOneOrZero) {
  EXPECT_EQ(e.run("if OBJECT_ID(N'dbo.hvw_T_Org') is not null select 1 else select 0").set_text(), "1");
  EXPECT_EQ(e.run("if OBJECT_ID(N'dbo.hvw_Missing') is not null select 1 else select 0").set_text(), "0");
  EXPECT_EQ(e.run("IF (OBJECT_ID(N'T_Org')IS NOT NULL) SELECT 1 ELSE SELECT 0").set_text(), "1");
  EXPECT_EQ(e.run("IF EXISTS(SELECT * FROM T_Org WHERE CisloOrg=11) SELECT 1 ELSE SELECT 0").set_text(), "1");
  EXPECT_EQ(e.run("IF EXISTS(SELECT * FROM T_Org ) SELECT 1 ELSE SELECT 0").set_text(), "1");
}

TEST_F(EngineStatements, ListQueryReportsDeclaredTypesAndValues) {
  e.run(kSessionOptions);
  auto r = e.run("select * From hvw_T_Org");
  ASSERT_TRUE(r.ok) << r.messages_text();
  ASSERT_EQ(r.sets.size(), 1u);
  const auto& c = r.sets[0];
  ASSERT_EQ(c.size(), 7u);
  EXPECT_EQ(c[0].name, "CisloOrg");
  EXPECT_EQ(c[0].type, SqlType::Int);
  EXPECT_FALSE(c[0].nullable);
  EXPECT_EQ(c[1].type, SqlType::NVarChar);
  EXPECT_EQ(c[1].length, 100);
  EXPECT_EQ(c[2].type, SqlType::Decimal);
  EXPECT_EQ(c[2].precision, 19);
  EXPECT_EQ(c[2].scale, 6);
  EXPECT_EQ(c[3].name, "CasAktualizace");
  EXPECT_EQ(c[3].type, SqlType::DateTime);
  EXPECT_EQ(c[4].type, SqlType::BigInt);
  EXPECT_EQ(c[5].type, SqlType::Bit);
  EXPECT_EQ(c[6].type, SqlType::Float);
  EXPECT_EQ(r.set_text(),
            "10|Žluťoučký kůň|12.500000|2024-01-01 10:00:00.0000000|9000000000|1|1.25\n"
            "11|NULL|NULL|2024-01-01 10:00:01.0000000|NULL|1|NULL\n"
            "12|Old|0.000000|1999-12-31 23:59:59.0000000|1|1|0");
  EXPECT_EQ(r.dones, std::vector<std::string>{"done -"});  // NOCOUNT ON: no count
}

// A NOT NULL column on the side of an outer join that may have no row is nullable in the
// result: it then travels in a nullable form, which can carry the NULL.
TEST_F(EngineStatements, OuterJoinsMakeTheirMissingSideNullable) {
  for (const char* sql : {"SELECT b.CisloOrg FROM T_Org a LEFT JOIN T_Org b ON 1 = 0",
                          "SELECT a.CisloOrg FROM T_Org a RIGHT JOIN T_Org b ON 1 = 0",
                          "SELECT a.CisloOrg, b.CisloOrg FROM T_Org a FULL JOIN T_Org b ON 1 = 0"}) {
    auto r = e.run(sql);
    ASSERT_EQ(r.sets.size(), 1u) << sql << r.messages_text();
    for (const auto& c : r.sets[0]) EXPECT_TRUE(c.nullable) << sql;
  }
  EXPECT_FALSE(e.run("SELECT a.CisloOrg FROM T_Org a LEFT JOIN T_Org b ON 1 = 0").sets[0][0].nullable);
}

TEST_F(EngineStatements, TimeFilterIsStrict) {
  e.run(kSessionOptions);  // DATEFORMAT dmy must not disturb the yyyymmdd form
  EXPECT_EQ(e.run("select CisloOrg From hvw_T_Org Where [CasAktualizace]>'20240101 10:00:00'").set_text(), "11");
  EXPECT_EQ(e.run("select CisloOrg From hvw_T_Org Where [CasAktualizace]>'19700101 02:00:00' order by 1").set_text(),
            "10\n11\n12");
  EXPECT_EQ(e.run("select CisloOrg From hvw_T_Org Where [CasAktualizace]>'20240101 10:00:01'").set_text(), "");
}

TEST_F(EngineStatements, ErrorsNameTheProblemAndKeepTheSessionUsable) {
  struct Case {
    const char* sql;
    int number;
    const char* text;
  } cases[] = {
      {"select * From hvw_Missing", 208, "Invalid object name 'hvw_Missing'."},
      {"select Nope From T_Org", 207, "Invalid column name 'Nope'."},
      {"select 1\nselect 2 +\n", 102, "Incorrect syntax near '+'."},
      {"select 1\nselect 2 from\n", 156, "Incorrect syntax near the keyword 'from'."},
      {"select 1\n\nDECLARE c CURSOR FOR SELECT 1", 156, "erpsim does not support CURSOR (line 3)"},
      {"MERGE T_Org USING T_Org ON 1 = 1", 156, "erpsim does not support MERGE (line 1)"},
      {"select 1 union select 2", 156, "erpsim does not support UNION (line 1)"},
      {"CREATE TABLE T_Step (ID int IDENTITY(1,2))", 156, "erpsim does not support IDENTITY increments other than 1 (line 1)"},
      {"select @x", 137, "Must declare the scalar variable \"@x\"."},
  };
  for (const auto& c : cases) {
    auto r = e.run(c.sql);
    EXPECT_FALSE(r.ok) << c.sql;
    ASSERT_EQ(r.messages.size(), 1u) << c.sql << "\n" << r.messages_text();
    EXPECT_EQ(r.messages[0].number, c.number) << c.sql;
    EXPECT_EQ(r.messages[0].text, c.text) << c.sql;
    EXPECT_GE(r.messages[0].severity, 15) << c.sql;
    // A syntax error refuses the whole batch: the first SELECT did not run either.
    if (c.number != 208 && c.number != 207) {
      EXPECT_TRUE(r.sets.empty()) << c.sql;
    }
  }
  EXPECT_EQ(e.run("select count(*) from T_Org").set_text(), "3");
}

TEST_F(EngineStatements, FmtonlyDescribesSelectsAndChangesNothing) {
  const std::string before = e.run("select CisloOrg, Nazev from T_Org order by 1").set_text();
  struct Case {
    const char* sql;
    std::size_t columns;  // of the one result set; 0: no result set
    int error;
  } cases[] = {
      {"SET FMTONLY ON select * from hvw_T_Org SET FMTONLY OFF", 7, 0},
      {"SET FMTONLY ON\nINSERT INTO T_Org (CisloOrg) VALUES (99)\nUPDATE T_Org SET Nazev = N'x'\n"
       "DELETE FROM T_Org WHERE CisloOrg = 10\nTRUNCATE TABLE T_Org\nSET FMTONLY OFF", 0, 0},
      {"SET FMTONLY ON DECLARE @n int SELECT @n = COUNT(*) FROM T_Org SET FMTONLY OFF", 0, 0},
      {"SET FMTONLY ON select * from hvw_Missing", 0, 208},
      {"SET FMTONLY ON UPDATE T_Org SET Nope = 1", 0, 207},
  };
  for (const auto& c : cases) {
    auto r = e.run(c.sql);
    e.run("SET FMTONLY OFF");
    ASSERT_EQ(r.messages.size(), c.error ? 1u : 0u) << c.sql << "\n" << r.messages_text();
    if (c.error) {
      EXPECT_EQ(r.messages[0].number, c.error) << c.sql;
    }
    ASSERT_EQ(r.sets.size(), c.columns ? 1u : 0u) << c.sql;
    if (c.columns) {
      EXPECT_EQ(r.sets[0].size(), c.columns) << c.sql;
      EXPECT_EQ(r.set_text(), "") << c.sql;
      // The SELECT's DONE has no count; each SET has a DONE of its own (NOCOUNT is off).
      EXPECT_EQ(r.dones, (std::vector<std::string>{"done -", "done -", "done -"})) << c.sql;
    }
    EXPECT_EQ(e.run("select CisloOrg, Nazev from T_Org order by 1").set_text(), before) << c.sql;
  }
  // The option lasts for the session until it is switched off.
  e.run("SET FMTONLY ON");
  EXPECT_EQ(e.run("select CisloOrg from T_Org").set_text(), "");
  e.run("SET FMTONLY OFF");
  EXPECT_EQ(e.run("select count(*) from T_Org").set_text(), "3");
}

TEST_F(EngineStatements, UseAcceptsOnlyTheStoresDatabase) {
  for (const char* sql : {"use [erp]", "USE ERP", "USE \"Erp\"; SELECT 1"}) {
    auto r = e.run(sql);
    EXPECT_TRUE(r.ok) << sql;
    EXPECT_TRUE(r.messages.empty()) << sql << ": " << r.messages_text();
  }
  // An unknown database refuses the whole batch, as SQL Server resolves USE when compiling.
  for (const char* sql : {"USE [master]", "INSERT INTO T_Org (CisloOrg) VALUES (99)\nUSE master"}) {
    auto r = e.run(sql);
    EXPECT_FALSE(r.ok) << sql;
    ASSERT_EQ(r.messages.size(), 1u) << sql;
    EXPECT_EQ(r.messages[0].number, 911);
    EXPECT_EQ(r.messages[0].severity, 16);
    EXPECT_EQ(r.messages[0].text, "Database 'master' does not exist. Make sure that the name is entered correctly.");
  }
  EXPECT_EQ(e.run("select count(*) from T_Org").set_text(), "3");
}

TEST_F(EngineStatements, MalformedBatchesAreRefusedWithOneError) {
  for (const char* sql : {"DECLARE @x numeric(99999999999,2)", "SELECT CAST(1 AS numeric(40,2))", "SELECT 'open",
                          "SELECT 1 /* open", "SELECT [open", "DECLARE @t datetime2(9)", "EXEC p 1, , 2", ""}) {
    auto r = e.run(sql);
    if (std::string(sql).empty()) {
      EXPECT_TRUE(r.ok && r.messages.empty());
      continue;
    }
    EXPECT_FALSE(r.ok) << sql;
    ASSERT_EQ(r.messages.size(), 1u) << sql;
    EXPECT_NE(r.messages[0].number, 50000) << sql << ": " << r.messages[0].text;
  }
}

}  // namespace

namespace {

// The ERP scripts run through the engine at start; every list view then answers the list query.
TEST(EngineErpScripts, DemoStoreServesEveryListView) {
  auto store = erpsim::open_store({.db_file = "", .demo_data = true});
  auto session = store->open_session(erpsim::LoginInfo{"quelvo", "ERP", "Quelvo", "localhost"});
  for (const char* view : {"hvw_ClientsOrganizace", "hvw_Delivery_Addresses", "hvw_Stock_Cards_SkladoveKarty",
                           "hvw_Orders_ObjednavkyZakazky", "hvw_Molvar_Currencies_CisMeny", "hvw_Molvar_Countries_CisZemi"}) {
    enginetest::Recorded r;
    enginetest::RecordingSink sink(r);
    EXPECT_TRUE(session->execute_batch(std::string("select * From ") + view, sink)) << view << ": " << r.messages_text();
    ASSERT_EQ(r.sets.size(), 1u) << view;
    EXPECT_FALSE(r.rows[0].empty()) << view;
  }
}

}  // namespace

namespace {

// The script loader splits at lines holding only GO, as SQL Server's tools do.
TEST(EngineScripts, BatchesAreSplitAtGoLines) {
  using Batches = std::vector<std::string>;
  EXPECT_EQ(erpsim::split_script("A\r\nGO\r\nB"), (Batches{"A\r\n", "B\r\n"}));
  EXPECT_EQ(erpsim::split_script("A\n go \nB\n"), (Batches{"A\r\n", "B\r\n"}));
  EXPECT_EQ(erpsim::split_script("A\rGo\rB"), (Batches{"A\r\n", "B\r\n"}));
  EXPECT_EQ(erpsim::split_script("A\r\nGO 2\r\nB"), (Batches{"A\r\nGO 2\r\nB\r\n"}));
  EXPECT_EQ(erpsim::split_script("A\r\nGO\r\n"), (Batches{"A\r\n"}));
  EXPECT_EQ(erpsim::split_script("GO\nGO\n"), Batches{});
}

}  // namespace

namespace {

// A store file keeps the data of one run; a second start refuses it rather than mixing the
// schema script into old tables.
TEST(EngineScripts, StoreFileIsBuiltOnceAndNotReopened) {
  const std::string file = ::testing::TempDir() + "engine_store_" + std::to_string(::getpid()) + ".db";
  std::remove(file.c_str());
  {
    auto store = erpsim::open_store({.db_file = file, .demo_data = true});
    enginetest::Recorded r;
    enginetest::RecordingSink sink(r);
    store->open_session(erpsim::LoginInfo{})->execute_batch("SELECT COUNT(*) FROM TabZeme", sink);
    EXPECT_NE(r.set_text(), "0");
  }
  EXPECT_THROW(erpsim::open_store({.db_file = file}), std::runtime_error);
  std::remove(file.c_str());
}

}  // namespace
