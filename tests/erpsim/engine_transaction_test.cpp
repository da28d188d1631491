// Transactions as SQL Server runs them: nesting, COMMIT and ROLLBACK, XACT_STATE, XACT_ABORT
// outside and inside TRY, error 266 at a procedure's end, DDL undone by a rollback; and
// between sessions: no uncommitted row seen, waiting, LOCK_TIMEOUT, deadlocks, a connection
// that ends with its transaction open.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "erpsim/engine_recorder.h"

namespace {

using enginetest::Engine;
using enginetest::Recorded;

struct TxnCase {
  const char* name;
  std::vector<const char*> batches;  // run in order on one session, after the table T holds one row
  const char* rows;                  // every row of every result set of all batches, joined by ","
  const char* errors;                // every error number, joined by ","
  const char* after;                 // then: "@@TRANCOUNT|rows of T"
};

void PrintTo(const TxnCase& c, std::ostream* os) { *os << c.name; }

class Transactions : public ::testing::TestWithParam<TxnCase> {};

std::string join(const std::vector<std::string>& parts) {
  std::string out;
  for (const auto& p : parts) out += (out.empty() ? "" : ",") + p;
  return out;
}

TEST_P(Transactions, RunAsOnSqlServer) {
  const TxnCase& c = GetParam();
  Engine e;
  ASSERT_TRUE(e.run("CREATE TABLE T (a int NOT NULL) INSERT INTO T VALUES (1)").ok);
  ASSERT_TRUE(e.run("CREATE PROCEDURE p_rollback AS ROLLBACK").ok);
  ASSERT_TRUE(e.run("CREATE PROCEDURE p_begin AS BEGIN TRANSACTION").ok);
  ASSERT_TRUE(e.run("CREATE PROCEDURE p_fail AS INSERT INTO T VALUES (NULL)").ok);
  std::vector<std::string> rows, errors;
  for (const char* batch : c.batches) {
    const Recorded r = e.run(batch);
    for (const auto& set : r.rows)
      for (const auto& row : set) rows.push_back(row);
    for (const auto& m : r.messages)
      if (m.severity > 10) errors.push_back(std::to_string(m.number));
  }
  EXPECT_EQ(join(rows), c.rows);
  EXPECT_EQ(join(errors), c.errors);
  EXPECT_EQ(e.run("SELECT @@TRANCOUNT, (SELECT COUNT(*) FROM T)").set_text(), c.after);
}

const TxnCase kCases[] = {
    {"CommitKeepsRollbackUndoes",
     {"BEGIN TRAN INSERT INTO T VALUES (2) COMMIT", "BEGIN TRANSACTION INSERT INTO T VALUES (3) ROLLBACK TRANSACTION"},
     "", "", "0|2"},
    {"NestedCommitOnlyCounts",
     {"BEGIN TRAN BEGIN TRAN INSERT INTO T VALUES (2) SELECT @@TRANCOUNT COMMIT SELECT @@TRANCOUNT "
      "ROLLBACK SELECT @@TRANCOUNT"},
     "2,1,0", "", "0|1"},
    {"WorkAndNamesAreAccepted",
     {"BEGIN TRAN t1 INSERT INTO T VALUES (2) COMMIT WORK", "BEGIN TRAN t2 INSERT INTO T VALUES (3) ROLLBACK TRAN t2",
      "BEGIN TRAN t3 ROLLBACK WORK"},
     "", "", "0|2"},
    {"RollbackToAnotherNameFails", {"BEGIN TRAN t1 ROLLBACK TRAN other SELECT @@TRANCOUNT ROLLBACK"}, "1", "6401", "0|1"},
    {"CommitAndRollbackWithoutTransactionFail", {"COMMIT SELECT 1 ROLLBACK SELECT 2"}, "1,2", "3902,3903", "0|1"},
    {"XactState", {"SELECT XACT_STATE() BEGIN TRAN SELECT XACT_STATE() ROLLBACK SELECT XACT_STATE()"}, "0,1,0", "", "0|1"},
    {"TransactionOutlivesItsBatch", {"BEGIN TRAN INSERT INTO T VALUES (2)", "SELECT @@TRANCOUNT"}, "1", "", "1|2"},
    // Without XACT_ABORT a failed statement is only that statement.
    {"ErrorWithoutXactAbortKeepsTheTransaction",
     {"BEGIN TRAN INSERT INTO T VALUES (2) SELECT 1/0 SELECT @@TRANCOUNT COMMIT"}, "1", "8134", "0|2"},
    {"XactAbortErrorEndsBatchAndRollsBack",
     {"SET XACT_ABORT ON BEGIN TRAN INSERT INTO T VALUES (2) SELECT 1/0 SELECT 9"}, "", "8134", "0|1"},
    {"XactAbortErrorInProcedureRollsBack",
     {"SET XACT_ABORT ON BEGIN TRAN INSERT INTO T VALUES (2) EXEC p_fail SELECT 9"}, "", "515", "0|1"},
    {"XactAbortInTryDoomsTheTransaction",
     {"SET XACT_ABORT ON BEGIN TRAN BEGIN TRY INSERT INTO T VALUES (2) SELECT 1/0 END TRY "
      "BEGIN CATCH SELECT XACT_STATE(), @@TRANCOUNT ROLLBACK INSERT INTO T VALUES (3) END CATCH"},
     "-1|1", "", "0|2"},
    {"WriteInDoomedTransactionFails3930",
     {"SET XACT_ABORT ON BEGIN TRAN BEGIN TRY SELECT 1/0 END TRY BEGIN CATCH SELECT COUNT(*) FROM T "
      "INSERT INTO T VALUES (3) SELECT 9 END CATCH"},
     "1", "3930", "0|1"},
    {"CommitOfDoomedTransactionFails3930",
     {"SET XACT_ABORT ON BEGIN TRAN INSERT INTO T VALUES (2) BEGIN TRY SELECT 1/0 END TRY BEGIN CATCH COMMIT END CATCH"},
     "", "3930", "0|1"},
    {"DoomedTransactionAtBatchEndIsRolledBack3998",
     {"SET XACT_ABORT ON BEGIN TRAN INSERT INTO T VALUES (2) BEGIN TRY SELECT 1/0 END TRY BEGIN CATCH SELECT 7 END CATCH",
      "SELECT @@TRANCOUNT"},
     "7,0", "3998", "0|1"},
    {"TryWithoutXactAbortLeavesItCommittable",
     {"BEGIN TRAN INSERT INTO T VALUES (2) BEGIN TRY SELECT 1/0 END TRY BEGIN CATCH SELECT XACT_STATE() END CATCH COMMIT"},
     "1", "", "0|2"},
    {"RollbackInProcedureRollsBackAllAnd266",
     {"BEGIN TRAN INSERT INTO T VALUES (2) EXEC p_rollback SELECT @@TRANCOUNT"}, "0", "266", "0|1"},
    {"BeginInProcedureWithoutCommit266", {"EXEC p_begin SELECT @@TRANCOUNT ROLLBACK"}, "1", "266", "0|1"},
    {"Error266IsCaughtByTry",
     {"BEGIN TRAN BEGIN TRY EXEC p_rollback SELECT 9 END TRY BEGIN CATCH SELECT ERROR_NUMBER(), @@TRANCOUNT END CATCH"},
     "266|0", "", "0|1"},
    {"RollbackTakesBackDdl",
     {"BEGIN TRAN CREATE TABLE U (b int) CREATE TABLE #t (c int) ALTER TABLE T ADD w int DROP TABLE T ROLLBACK "
      "SELECT OBJECT_ID('U'), OBJECT_ID('tempdb..#t'), COLUMNPROPERTY(OBJECT_ID('T'), 'w', 'AllowsNull')"},
     "NULL|NULL|NULL", "", "0|1"},
    {"CommitKeepsDdl", {"BEGIN TRAN CREATE TABLE U (b int) COMMIT SELECT CASE WHEN OBJECT_ID('U') IS NULL THEN 0 ELSE 1 END"},
     "1", "", "0|1"},
    {"TransactionLockNeedsATransaction",
     {"DECLARE @r int EXEC @r = sp_getapplock N'R', 'Exclusive', 'Transaction' SELECT 1",
      "BEGIN TRAN DECLARE @r int EXEC @r = sp_getapplock N'R', 'Exclusive', 'Transaction' SELECT @r COMMIT"},
     "1,0", "1223", "0|1"},
    {"SavepointRollsBackWhatFollowsIt",
     {"BEGIN TRAN INSERT INTO T VALUES (2) SAVE TRAN s INSERT INTO T VALUES (3) CREATE TABLE U (b int) "
      "ROLLBACK TRAN s SELECT @@TRANCOUNT, OBJECT_ID('U') INSERT INTO T VALUES (4) ROLLBACK TRAN s COMMIT"},
     "1|NULL", "", "0|2"},
    {"SavepointsNeedATransactionAndAName",
     {"SAVE TRAN s", "BEGIN TRAN SAVE TRANSACTION s ROLLBACK TRAN other SELECT @@TRANCOUNT ROLLBACK"},
     "1", "628,6401", "0|1"},
    {"DoomedTransactionHasNoSavepoint",
     {"SET XACT_ABORT ON BEGIN TRAN SAVE TRAN s BEGIN TRY SELECT 1/0 END TRY BEGIN CATCH ROLLBACK TRAN s END CATCH"},
     "", "3931", "0|1"},
    {"IsolationLevelsAreAccepted",
     {"SET TRANSACTION ISOLATION LEVEL READ UNCOMMITTED SET TRANSACTION ISOLATION LEVEL REPEATABLE READ "
      "SET TRANSACTION ISOLATION LEVEL SNAPSHOT SET TRANSACTION ISOLATION LEVEL SERIALIZABLE "
      "SET TRANSACTION ISOLATION LEVEL READ COMMITTED BEGIN TRAN INSERT INTO T VALUES (2) COMMIT"},
     "", "", "0|2"},
};

INSTANTIATE_TEST_SUITE_P(Table, Transactions, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// SQL Server hands out identity values outside transactions: a client told the ID of a row
// may look for it later and must never find another row under it.
TEST(IdentityValues, TakenByARolledBackInsertAreNotHandedOutAgain) {
  Engine e;
  ASSERT_TRUE(e.run("CREATE TABLE I (id int IDENTITY NOT NULL, a int) INSERT INTO I (a) VALUES (1) "
                    "CREATE TABLE J (id int IDENTITY(100, 1) NOT NULL, a int) "
                    "CREATE TABLE K (id int IDENTITY NOT NULL, a int) INSERT INTO K (a) VALUES (1)")
                  .ok);
  const struct {
    const char* batch;
    const char* identity;  // SCOPE_IDENTITY() at its end
  } cases[] = {
      {"BEGIN TRAN INSERT INTO I (a) VALUES (2) INSERT INTO I (a) VALUES (3) ROLLBACK INSERT INTO I (a) VALUES (4)", "4"},
      // The table's first value ever, taken in a transaction that is rolled back.
      {"BEGIN TRAN INSERT INTO J (a) VALUES (1) ROLLBACK INSERT INTO J (a) VALUES (2)", "101"},
      // An error under XACT_ABORT rolls back too (and ends the batch).
      {"SET XACT_ABORT ON BEGIN TRAN INSERT INTO I (a) VALUES (5) SELECT 1/0", ""},
      {"SET XACT_ABORT OFF INSERT INTO I (a) VALUES (6)", "6"},
      // A table created in the transaction goes with it, counter and all.
      {"BEGIN TRAN CREATE TABLE L (id int IDENTITY NOT NULL, a int) INSERT INTO L (a) VALUES (1) ROLLBACK "
       "CREATE TABLE L (id int IDENTITY NOT NULL, a int) INSERT INTO L (a) VALUES (1)",
       "1"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(e.run(std::string(c.batch) + " SELECT SCOPE_IDENTITY()").set_text(), c.identity) << c.batch;
  }
  // A session that ends inside its transaction.
  {
    std::unique_ptr<erpsim::Session> other = e.another_session();
    Recorded r;
    enginetest::RecordingSink sink(r);
    ASSERT_TRUE(other->execute_batch("BEGIN TRAN INSERT INTO K (a) VALUES (2)", sink));
  }
  EXPECT_EQ(e.run("INSERT INTO K (a) VALUES (3) SELECT SCOPE_IDENTITY()").set_text(), "3");
  EXPECT_EQ(e.run("SELECT COUNT(*) FROM I").set_text(), "3");
}

// ---- between sessions -------------------------------------------------------------------------

struct TwoSessions : ::testing::Test {
  Engine e;
  std::unique_ptr<erpsim::Session> other = e.another_session();
  void SetUp() override { ASSERT_TRUE(e.run("CREATE TABLE T (a int NOT NULL) INSERT INTO T VALUES (1)").ok); }
  static Recorded run(erpsim::Session& s, const std::string& sql) {
    Recorded r;
    enginetest::RecordingSink sink(r);
    r.ok = s.execute_batch(sql, sink);
    return r;
  }
  // Runs `sql` on the other session in a thread of its own.
  std::future<Recorded> start_other(const std::string& sql) {
    return std::async(std::launch::async, [this, sql] { return run(*other, sql); });
  }
  static bool still_waiting(std::future<Recorded>& f) {
    return f.wait_for(std::chrono::milliseconds(300)) == std::future_status::timeout;
  }
};

TEST_F(TwoSessions, OthersWaitForTheTransactionAndNeverSeeItsRows) {
  ASSERT_TRUE(e.run("BEGIN TRAN INSERT INTO T VALUES (2)").ok);
  auto count = start_other("SELECT COUNT(*) FROM T");
  EXPECT_TRUE(still_waiting(count));
  EXPECT_TRUE(e.run("INSERT INTO T VALUES (3) COMMIT").ok);
  EXPECT_EQ(count.get().set_text(), "3");

  ASSERT_TRUE(e.run("BEGIN TRAN DELETE FROM T").ok);
  count = start_other("SELECT COUNT(*) FROM T");
  EXPECT_TRUE(still_waiting(count));
  EXPECT_TRUE(e.run("ROLLBACK").ok);
  EXPECT_EQ(count.get().set_text(), "3");
}

// As on SQL Server under READ COMMITTED, a transaction that has only read holds nothing (a
// reader's shared locks go with each read): a client that keeps one open between its work
// (autocommit off) stops no one until it writes.
TEST_F(TwoSessions, ATransactionHoldsTheStoreFromItsFirstWrite) {
  ASSERT_TRUE(e.run("BEGIN TRAN SELECT @@TRANCOUNT").ok);
  EXPECT_EQ(run(*other, "SET LOCK_TIMEOUT 0 INSERT INTO T VALUES (2) SELECT COUNT(*) FROM T").set_text(), "2");
  EXPECT_EQ(e.run("SELECT COUNT(*) FROM T WHERE a > 0 SELECT OBJECT_ID('T')").set_text(), "2");
  EXPECT_EQ(run(*other, "SET LOCK_TIMEOUT 0 INSERT INTO T VALUES (3) SELECT COUNT(*) FROM T").set_text(), "3");
  EXPECT_EQ(e.run("SELECT COUNT(*) FROM T").set_text(), "3");  // committed rows, read again
  ASSERT_TRUE(e.run("UPDATE T SET a = a WHERE a = 0").ok);  // a write, even of no row
  EXPECT_EQ(run(*other, "SET LOCK_TIMEOUT 0 SELECT COUNT(*) FROM T").messages_text(),
            "1222: Lock request time out period exceeded.");
  EXPECT_TRUE(e.run("COMMIT").ok);
  EXPECT_EQ(run(*other, "SET LOCK_TIMEOUT 0 SELECT COUNT(*) FROM T").set_text(), "3");
}

TEST_F(TwoSessions, LockTimeoutEndsTheWaitWith1222) {
  ASSERT_TRUE(e.run("BEGIN TRAN INSERT INTO T VALUES (2)").ok);
  for (const char* timeout : {"0", "100"}) {
    const Recorded r =
        run(*other, std::string("SET LOCK_TIMEOUT ") + timeout + " SELECT @@LOCK_TIMEOUT SELECT COUNT(*) FROM T SELECT 9");
    ASSERT_EQ(r.messages.size(), 1u) << r.messages_text();
    EXPECT_EQ(r.messages[0].number, 1222);
    EXPECT_EQ(r.messages[0].text, "Lock request time out period exceeded.");
    // Only the statement failed.
    EXPECT_EQ(r.rows.size(), 2u);
    EXPECT_EQ(r.set_text(1), "9");
  }
  EXPECT_TRUE(e.run("COMMIT").ok);
  EXPECT_EQ(run(*other, "SELECT COUNT(*) FROM T").set_text(), "2");
}

TEST_F(TwoSessions, ADeadlockEndsOneSideWith1205) {
  // The other session holds R; this one's transaction holds the store and waits for R; the
  // other then waits for the store: the cycle is closed, and its closer is the victim.
  ASSERT_EQ(run(*other, "DECLARE @r int EXEC @r = sp_getapplock N'R', 'Exclusive', 'Session' SELECT @r").set_text(), "0");
  ASSERT_TRUE(e.run("BEGIN TRAN INSERT INTO T VALUES (2)").ok);
  auto mine = std::async(std::launch::async, [&] {
    return e.run("DECLARE @r int EXEC @r = sp_getapplock N'R', 'Exclusive', 'Transaction' SELECT @r");
  });
  EXPECT_TRUE(still_waiting(mine));
  const Recorded victim = run(*other, "SELECT COUNT(*) FROM T SELECT 9");
  ASSERT_EQ(victim.messages.size(), 1u) << victim.messages_text();
  EXPECT_EQ(victim.messages[0].number, 1205);
  EXPECT_EQ(victim.messages[0].severity, 13);
  EXPECT_FALSE(victim.ok);
  EXPECT_TRUE(victim.rows.empty());  // the batch ended
  // Its session lock is its own until it lets go; then the transaction goes on.
  EXPECT_TRUE(run(*other, "EXEC sp_releaseapplock N'R', 'Session'").messages.empty());
  EXPECT_EQ(mine.get().set_text(), "1");
  EXPECT_TRUE(e.run("COMMIT").ok);
  EXPECT_EQ(run(*other, "SELECT COUNT(*) FROM T").set_text(), "2");
}

TEST_F(TwoSessions, TwoApplicationLocksInOppositeOrderGiveTheCloserMinusThree) {
  ASSERT_EQ(e.run("DECLARE @r int EXEC @r = sp_getapplock N'A', 'Exclusive', 'Session' SELECT @r").set_text(), "0");
  ASSERT_EQ(run(*other, "DECLARE @r int EXEC @r = sp_getapplock N'B', 'Exclusive', 'Session' SELECT @r").set_text(), "0");
  auto mine = std::async(std::launch::async, [&] {
    return e.run("DECLARE @r int EXEC @r = sp_getapplock N'B', 'Exclusive', 'Session' SELECT @r");
  });
  EXPECT_TRUE(still_waiting(mine));
  EXPECT_EQ(run(*other, "DECLARE @r int EXEC @r = sp_getapplock N'A', 'Exclusive', 'Session' SELECT @r "
                        "EXEC sp_releaseapplock N'B', 'Session'")
                .set_text(),
            "-3");
  EXPECT_EQ(mine.get().set_text(), "1");
}

TEST_F(TwoSessions, TransactionLocksEndWithTheTransactionSessionLocksWithTheSession) {
  const std::string take = "DECLARE @r int EXEC @r = sp_getapplock N'R', 'Exclusive', 'Session', 0 SELECT @r";
  for (const char* end : {"COMMIT", "ROLLBACK"}) {
    ASSERT_EQ(e.run("BEGIN TRAN DECLARE @r int EXEC @r = sp_getapplock N'R', 'Exclusive', 'Transaction' SELECT @r")
                  .set_text(),
              "0");
    ASSERT_TRUE(e.run(end).ok);
    EXPECT_EQ(run(*other, take).set_text(), "0") << end;
    ASSERT_TRUE(run(*other, "EXEC sp_releaseapplock N'R', 'Session'").ok);
  }
  ASSERT_EQ(e.run("BEGIN TRAN " + take + " COMMIT").set_text(), "0");
  EXPECT_EQ(run(*other, take).set_text(), "-1");
  // Resource names compare as binary: r is another lock.
  EXPECT_EQ(run(*other, "DECLARE @r int EXEC @r = sp_getapplock N'r', 'Exclusive', 'Session', 0 SELECT @r").set_text(),
            "0");
}

TEST_F(TwoSessions, AConnectionThatEndsRollsBackItsTransaction) {
  ASSERT_TRUE(run(*other, "BEGIN TRAN INSERT INTO T VALUES (2) CREATE TABLE #tmp (x int)").ok);
  auto count = std::async(std::launch::async, [&] { return e.run("SELECT COUNT(*) FROM T"); });
  EXPECT_TRUE(still_waiting(count));
  other.reset();
  EXPECT_EQ(count.get().set_text(), "1");
}

}  // namespace
