// Batches as programs: variables, control flow, TRY/CATCH, GOTO, RETURN, the error semantics
// of XACT_ABORT and @@ERROR, stored procedures with OUTPUT arguments, FOR XML PATH, applocks.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "erpsim/engine_recorder.h"

namespace {

using enginetest::Engine;

TEST(EngineBatch, VariablesAndControlFlow) {
  Engine e;
  ASSERT_TRUE(e.run("CREATE TABLE T_V (ID int NOT NULL, Kod nvarchar(10) NULL)").ok);
  ASSERT_TRUE(e.run("INSERT INTO T_V VALUES (1, N'a'), (2, N'b'), (3, N'c')").ok);
  auto r = e.run(R"(
declare @i INT, @s nvarchar(20) = N'', @last nvarchar(10), @none int
SET @i = 0
WHILE @i < 10
BEGIN
  SET @i = @i + 1
  IF @i = 2 CONTINUE
  IF @i > 4 BREAK
  SET @s = @s + CONVERT(NVARCHAR, @i)
END
SELECT @last = Kod FROM T_V ORDER BY ID
SET @none = 42
SELECT @none = ID FROM T_V WHERE ID > 100
IF @none = 42 AND @last = N'C' SELECT @s, @last, @none ELSE SELECT 'wrong'
IF 1 = 0 BEGIN DECLARE @late int END
SELECT ISNULL(@late, -1)
)");
  ASSERT_TRUE(r.ok) << r.messages_text();
  EXPECT_EQ(r.set_text(0), "134|c|42");
  EXPECT_EQ(r.set_text(1), "-1");
}

TEST(EngineBatch, CompileErrorsRefuseTheWholeBatch) {
  Engine e;
  ASSERT_TRUE(e.run("CREATE TABLE T_C (ID int NULL)").ok);
  struct Case {
    const char* sql;
    int number;
  } cases[] = {
      {"INSERT INTO T_C VALUES (1)\nSET @x = 1", 137},
      {"INSERT INTO T_C VALUES (1)\nGOTO NOWHERE", 133},
      {"INSERT INTO T_C VALUES (1)\nDECLARE @a int\nDECLARE @a int", 134},
      {"INSERT INTO T_C VALUES (1)\nSET @CisOrg= \nSelect 1", 156},
  };
  for (const auto& c : cases) {
    auto r = e.run(c.sql);
    EXPECT_FALSE(r.ok) << c.sql;
    ASSERT_EQ(r.messages.size(), 1u) << c.sql;
    EXPECT_EQ(r.messages[0].number, c.number) << c.sql << ": " << r.messages_text();
  }
  EXPECT_EQ(e.run("SELECT COUNT(*) FROM T_C").set_text(), "0");
}

TEST(EngineBatch, RunTimeErrorsFollowTryCatchAndXactAbort) {
  Engine e;
  ASSERT_TRUE(e.run("CREATE TABLE T_E (ID int NOT NULL)").ok);
  // Caught: the CATCH block sees the error; statements before it stay done.
  auto caught = e.run(R"(
DECLARE @Chyba NVARCHAR(MAX) = N'', @n int
BEGIN TRY
  INSERT INTO T_E VALUES (1)
  INSERT INTO T_E VALUES (NULL)
  INSERT INTO T_E VALUES (2)
END TRY
BEGIN CATCH
  SET @Chyba = N'Chyba SQL číslo: ' + REPLACE(ERROR_MESSAGE(), N'|', N'')
  SET @n = ERROR_NUMBER()
END CATCH
SELECT @n, @Chyba, ERROR_MESSAGE()
)");
  ASSERT_TRUE(caught.ok) << caught.messages_text();
  EXPECT_TRUE(caught.messages.empty());
  EXPECT_EQ(caught.set_text(),
            "515|Chyba SQL číslo: Cannot insert the value NULL into column 'ID', table 'ERP.dbo.T_E'; column does not "
            "allow nulls. INSERT fails.|NULL");

  // XACT_ABORT OFF: the failing statement ends, the batch goes on and @@ERROR tells.
  auto goes_on = e.run("SET XACT_ABORT OFF\nSELECT 1/0\nSELECT @@ERROR\nSELECT @@ERROR");
  EXPECT_TRUE(goes_on.ok);
  ASSERT_EQ(goes_on.messages.size(), 1u);
  EXPECT_EQ(goes_on.messages[0].line, 2);
  EXPECT_EQ(goes_on.set_text(1), "8134");
  EXPECT_EQ(goes_on.set_text(2), "0");

  // XACT_ABORT ON: the batch ends at once, as an error.
  auto aborted = e.run("SET XACT_ABORT ON\nINSERT INTO T_E VALUES (3)\nSELECT CONVERT(int, 'x')\nINSERT INTO T_E VALUES (4)");
  EXPECT_FALSE(aborted.ok);
  ASSERT_EQ(aborted.messages.size(), 1u);
  EXPECT_EQ(aborted.messages[0].number, 245);
  EXPECT_EQ(e.run("SELECT COUNT(*) FROM T_E").set_text(), "2");  // 1 and 3 stayed

  // A missing object is not caught by a TRY of the same batch.
  auto missing = e.run("BEGIN TRY SELECT * FROM T_Nope END TRY BEGIN CATCH SELECT 'caught' END CATCH SELECT 'after'");
  EXPECT_FALSE(missing.ok);
  EXPECT_TRUE(missing.sets.empty());
  ASSERT_EQ(missing.messages.size(), 1u);
  EXPECT_EQ(missing.messages[0].number, 208);
}

TEST(EngineBatch, GotoLabelsReturnAndMessages) {
  Engine e;
  auto r = e.run(R"(
DECLARE @Ret INT
SET @Ret=0
BEGIN Try
  SELECT 1/0
END Try
BEGIN CATCH
 SET @Ret=5 GOTO CHYBA
END CATCH
Select @Ret, 'not here'
RETURN
CHYBA:
  if @Ret > 0
    begin
      PRINT N'jumped'
      Select @Ret, N'error row'
      RAISERROR(N'%s has %d', 10, 1, N'info', 3)
    end
)");
  ASSERT_TRUE(r.ok) << r.messages_text();
  EXPECT_EQ(r.sets.size(), 2u);  // the SELECT 1/0 metadata, then the error row
  EXPECT_EQ(r.set_text(1), "5|error row");
  ASSERT_EQ(r.messages.size(), 2u);
  EXPECT_EQ(r.messages[0].text, "jumped");
  EXPECT_EQ(r.messages[1].text, "info has 3");
  EXPECT_EQ(r.messages[1].severity, 10);

  auto thrown = e.run("BEGIN TRY THROW 50001, N'own', 3 END TRY BEGIN CATCH SELECT ERROR_NUMBER(), ERROR_STATE() END CATCH\n"
                      "RAISERROR(N'bad', 16, 2)");
  EXPECT_EQ(thrown.set_text(), "50001|3");
  ASSERT_EQ(thrown.messages.size(), 1u);
  EXPECT_EQ(thrown.messages[0].number, 50000);
  EXPECT_EQ(thrown.messages[0].state, 2);
}

const char* const kProcs[] = {
    "CREATE TABLE T_P (ID int IDENTITY(1,1) NOT NULL PRIMARY KEY, Txt nvarchar(20) NULL)",
    R"(CREATE PROCEDURE dbo.p_Add @IDENT int OUT, @Txt nvarchar(20), @Times int = 1, @Fail bit = 0
AS
BEGIN
  SET NOCOUNT ON
  IF @Fail = 1 SET @Times = @Times / 0
  WHILE @Times > 0
  BEGIN
    INSERT INTO T_P (Txt) VALUES (@Txt)
    SET @Times = @Times - 1
  END
  SET @IDENT = SCOPE_IDENTITY()
  IF @Txt = N'zero' RETURN 0
  RETURN 7
END)",
    R"(CREATE PROCEDURE p_Divide @a int AS SELECT 1 / @a)",
};

TEST(EngineBatch, ProceduresTakeArgumentsAndGiveOutputsAndStatus) {
  Engine e;
  for (const char* p : kProcs) ASSERT_TRUE(e.run(p).ok) << p;
  auto r = e.run(R"(
declare @IDH int, @Ret int
EXEC @Ret = p_Add @IDENT=@IDH OUT, @Txt=N'x', @Times=2
SELECT @IDH, @Ret, SCOPE_IDENTITY()
Exec dbo.p_Add @IDH OUTPUT, N'zero'
SELECT @IDH
)");
  ASSERT_TRUE(r.ok) << r.messages_text();
  EXPECT_EQ(r.set_text(0), "2|7|NULL");  // the procedure's identity is not the batch's scope
  EXPECT_EQ(r.set_text(1), "3");
  EXPECT_EQ(r.dones.back(), "done 1");
  EXPECT_NE(std::find(r.dones.begin(), r.dones.end(), "proc 7"), r.dones.end());

  struct Case {
    const char* sql;
    int number;
  } errors[] = {
      {"EXEC p_Nope", 2812},
      {"declare @i int EXEC p_Add @i OUT", 201},
      {"declare @i int EXEC p_Add @i OUT, N'a', @Nope = 1", 8145},
      {"declare @i int EXEC p_Add @i OUT, N'a', 1, 0, 5", 8144},
  };
  for (const auto& c : errors) {
    auto x = e.run(c.sql);
    ASSERT_EQ(x.messages.size(), 1u) << c.sql;
    EXPECT_EQ(x.messages[0].number, c.number) << c.sql << ": " << x.messages_text();
  }
}

TEST(EngineBatch, ErrorsInProceduresReachTheCallersCatchOrEndTheBatch) {
  Engine e;
  for (const char* p : kProcs) ASSERT_TRUE(e.run(p).ok) << p;
  auto caught = e.run(R"(
SET XACT_ABORT ON
declare @i int, @Ret int = 0
BEGIN TRY
  EXEC p_Add @i OUT, N'a', 1, 1
  SET @Ret = 99
END TRY
BEGIN CATCH
  SELECT ERROR_NUMBER(), ERROR_PROCEDURE(), @Ret
END CATCH
)");
  EXPECT_TRUE(caught.ok) << caught.messages_text();
  EXPECT_EQ(caught.set_text(), "8134|p_Add|0");

  auto uncaught = e.run("SET XACT_ABORT OFF\nEXEC p_Divide 0\nSELECT @@ERROR");
  ASSERT_EQ(uncaught.messages.size(), 1u);
  EXPECT_EQ(uncaught.messages[0].procedure, "p_Divide");
  EXPECT_EQ(uncaught.messages[0].line, 1);
  EXPECT_EQ(uncaught.set_text(1), "8134");
}

// The parts signature of the import: FOR XML PATH('') joins in the ORDER BY order, per group.
TEST(EngineBatch, ForXmlPathConcatenatesInOrder) {
  Engine e;
  ASSERT_TRUE(e.run("CREATE TABLE T_K (vyssi int, nizsi int, mnozstvi numeric(19,6))").ok);
  ASSERT_TRUE(e.run("INSERT INTO T_K VALUES (1, 30, 2), (1, 10, 1.5), (2, 10, 1), (1, 20, 1)").ok);
  auto r = e.run(R"(
SELECT KV.vyssi, STUFF((
   Select N', '+CONVERT(NVARCHAR,KV_P.nizsi)+N'/'+CONVERT(NVARCHAR,KV_P.mnozstvi) AS [text()]
     FROM T_K KV_P WHERE KV_P.vyssi = KV.vyssi
     Order by KV_P.nizsi, KV_P.mnozstvi
     For XML PATH ('')), 1, 2, '') FROM T_K KV GROUP BY KV.vyssi ORDER BY KV.vyssi)");
  ASSERT_TRUE(r.ok) << r.messages_text();
  EXPECT_EQ(r.set_text(), "1|10/1.500000, 20/1.000000, 30/2.000000\n2|10/1.000000");
}

TEST(EngineBatch, AppLocksSerialiseSessionsAndEndWithThem) {
  Engine e;
  auto other = e.another_session();
  auto r = e.run("DECLARE @r int EXEC @r = sp_getapplock @Resource = N'TabCisOrg', @LockMode = 'Exclusive', "
                 "@LockOwner = 'Session', @LockTimeout = -1 SELECT @r");
  ASSERT_EQ(r.set_text(), "0") << r.messages_text();

  auto try_other = [&](const std::string& timeout) {
    enginetest::Recorded x;
    enginetest::RecordingSink sink(x);
    other->execute_batch("DECLARE @r int EXEC @r = sp_getapplock @Resource = N'TabCisOrg', @LockMode = 'Exclusive', "
                         "@LockOwner = 'Session', @LockTimeout = " + timeout + " SELECT @r",
                         sink);
    return x.set_text();
  };
  EXPECT_EQ(try_other("0"), "-1");

  std::atomic<bool> done{false};
  std::string waited;
  std::thread t([&] {
    waited = try_other("-1");
    done = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(done);
  // The waiting session does not hold the store: this session keeps working.
  EXPECT_EQ(e.run("SELECT 1").set_text(), "1");
  auto rel = e.run("EXEC sp_releaseapplock @Resource = N'TabCisOrg', @LockOwner = 'Session'");
  EXPECT_TRUE(rel.messages.empty()) << rel.messages_text();
  t.join();
  EXPECT_EQ(waited, "1");
  other.reset();  // ending the session releases its lock
  EXPECT_EQ(e.run("DECLARE @r int EXEC @r = sp_getapplock N'TabCisOrg', 'Exclusive', 'Session', 0 SELECT @r").set_text(), "0");
  auto bad = e.run("EXEC sp_releaseapplock @Resource = N'Other', @LockOwner = 'Session'");
  ASSERT_EQ(bad.messages.size(), 1u);
  EXPECT_EQ(bad.messages[0].number, 1223);
}

}  // namespace
