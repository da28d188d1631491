// What SQL Server refuses before a batch runs (1007, 207, the THROW rule), and how RAISERROR
// and THROW move a batch against XACT_ABORT and TRY, with what the client receives.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "erpsim/engine_recorder.h"

namespace {

using enginetest::Engine;

// What the client receives, in order: "rows", "done -", "done 3", "proc 0", "error 515",
// "info 0" (severity 10 or less). The DONEs of SET options, DDL and conditions (NOCOUNT is
// off) are left out: the cases look at the data statements.
class EventSink : public erpsim::ResultSink {
 public:
  std::vector<std::string> events;
  void begin_rows(const std::vector<erpsim::ColumnInfo>&) override { events.push_back("rows"); }
  void row(std::span<const erpsim::ValueView>) override {}
  void statement_done(std::optional<std::int64_t> count, bool, erpsim::StatementKind kind) override {
    if (kind == erpsim::StatementKind::Other) return;
    events.push_back(count ? "done " + std::to_string(*count) : "done -");
  }
  void procedure_done(int status) override { events.push_back("proc " + std::to_string(status)); }
  void message(const erpsim::ServerMessage& m) override {
    events.push_back((m.severity > 10 ? "error " : "info ") + std::to_string(m.number));
  }
  bool cancelled() const override { return false; }
};

class ErrorFlow : public ::testing::Test {
 protected:
  ErrorFlow() {
    for (const char* sql : {"CREATE TABLE T_F (ID int NOT NULL)",
                            "CREATE PROCEDURE p_Throw AS BEGIN THROW 50002, N'p', 1; END",
                            "CREATE PROCEDURE p_Raise AS BEGIN RAISERROR(N'r', 16, 1); INSERT INTO T_F VALUES (5); END"})
      EXPECT_TRUE(engine_.run(sql).ok) << sql;
  }

  // Runs `sql` on a table T_F emptied first; gives the events and the rows T_F then holds.
  std::pair<std::vector<std::string>, std::string> run(const std::string& sql) {
    engine_.run("DELETE FROM T_F");
    EventSink sink;
    engine_.session->execute_batch(sql, sink);
    return {sink.events, engine_.run("SELECT ID FROM T_F ORDER BY ID").set_text()};
  }

  Engine engine_;
};

struct Case {
  const char* what;
  const char* sql;
  std::vector<std::string> events;
  const char* rows;  // T_F afterwards, "\n" between rows
};

TEST_F(ErrorFlow, CompileTimeChecksRefuseTheWholeBatch) {
  const Case cases[] = {
      {"a literal of 39 digits", "INSERT INTO T_F VALUES (1)\nSELECT 123456789012345678901234567890123456789",
       {"error 1007"}, ""},
      {"... also with a decimal point", "INSERT INTO T_F VALUES (1)\nSELECT 1234567890123456789012345678901234567.89",
       {"error 1007"}, ""},
      {"38 digits are a number", "INSERT INTO T_F VALUES (1)\nSELECT 12345678901234567890123456789012345678",
       {"done 1", "rows", "done 1"}, "1"},
      {"an unknown column of an existing table", "INSERT INTO T_F VALUES (1)\nSELECT Nope FROM T_F", {"error 207"}, ""},
      {"... in a branch that would never run",
       "INSERT INTO T_F VALUES (1)\nIF 1 = 0 BEGIN TRY UPDATE T_F SET Nope = 1 END TRY BEGIN CATCH END CATCH",
       {"error 207"}, ""},
      {"... in a condition", "INSERT INTO T_F VALUES (1)\nIF EXISTS (SELECT Nope FROM T_F) PRINT 'x'", {"error 207"}, ""},
      // Deferred name resolution: a table the batch creates is checked when its statement runs.
      {"an unknown column of a table the batch creates",
       "INSERT INTO T_F VALUES (1)\nCREATE TABLE #T_New (A int)\nSELECT B FROM #T_New\nINSERT INTO T_F VALUES (2)",
       {"done 1", "error 207"}, "1"},
      {"THROW after a statement without ;", "INSERT INTO T_F VALUES (1)\nTHROW 50000, N'x', 1", {"error 102"}, ""},
      {"... in a block", "IF 1 = 1 BEGIN INSERT INTO T_F VALUES (1) THROW 50000, N'x', 1; END", {"error 102"}, ""},
      {"THROW after ;", "INSERT INTO T_F VALUES (1);\nTHROW 50000, N'x', 1", {"done 1", "error 50000"}, "1"},
      {"THROW where a statement must start",
       "IF 1 = 0 THROW 50000, N'x', 1 ELSE THROW 50001, N'y', 1", {"error 50001"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(run(c.sql), std::make_pair(c.events, std::string(c.rows)));
  }
}

TEST_F(ErrorFlow, RaiserrorNeverEndsTheBatchAndThrowAlwaysDoesOutsideTry) {
  const Case cases[] = {
      {"RAISERROR under XACT_ABORT ON",
       "SET XACT_ABORT ON\nRAISERROR(N'r', 16, 1)\nINSERT INTO T_F VALUES (1)", {"error 50000", "done 1"}, "1"},
      {"... in a procedure: the procedure goes on too",
       "SET XACT_ABORT ON\nEXEC p_Raise\nINSERT INTO T_F VALUES (1)", {"error 50000", "done 1", "proc 0", "done 1"},
       "1\n5"},
      {"THROW with XACT_ABORT OFF", "SET XACT_ABORT OFF;\nTHROW 50001, N't', 1;\nINSERT INTO T_F VALUES (1)",
       {"error 50001"}, ""},
      {"... in a procedure: the whole batch ends", "SET XACT_ABORT OFF\nEXEC p_Throw\nINSERT INTO T_F VALUES (1)",
       {"error 50002"}, ""},
      {"... a rethrow from CATCH",
       "SET XACT_ABORT OFF\nBEGIN TRY SELECT 1/0 END TRY BEGIN CATCH THROW; END CATCH\nINSERT INTO T_F VALUES (1)",
       {"rows", "error 8134"}, ""},
      {"THROW inside TRY goes to CATCH",
       "SET XACT_ABORT ON\nBEGIN TRY THROW 50003, N'c', 1; END TRY BEGIN CATCH INSERT INTO T_F VALUES (ERROR_NUMBER() - 50000) END CATCH",
       {"done 1"}, "3"},
      // What the client receives when the batch goes on: the failed statement's DONE
      // follows its error (the protocol layer flags it DONE_ERROR).
      {"a failing statement with XACT_ABORT OFF",
       "SET XACT_ABORT OFF\nINSERT INTO T_F VALUES (NULL)\nINSERT INTO T_F VALUES (2)", {"error 515", "done -", "done 1"},
       "2"},
      {"... the same under XACT_ABORT ON ends the batch",
       "SET XACT_ABORT ON\nINSERT INTO T_F VALUES (NULL)\nINSERT INTO T_F VALUES (2)", {"error 515"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(run(c.sql), std::make_pair(c.events, std::string(c.rows)));
  }
}

TEST_F(ErrorFlow, RaiserrorAtEverySeverity) {
  // Severity 10 or less is a message TRY does not take; 11 to 18 an error it takes; 19 and
  // more need a sysadmin login WITH LOG (2754); values outside 0 to 25 are taken as 0 or 25.
  struct Severity {
    int given;
    std::vector<std::string> events;  // of the RAISERROR inside TRY, then the one outside
    const char* rows;
  };
  const Severity severities[] = {
      {-5, {"info 50000", "done 1", "info 50000", "done 1"}, "0\n9"},
      {0, {"info 50000", "done 1", "info 50000", "done 1"}, "0\n9"},
      {10, {"info 50000", "done 1", "info 50000", "done 1"}, "0\n9"},
      {11, {"done 1", "error 50000", "done 1"}, "9\n11"},
      {16, {"done 1", "error 50000", "done 1"}, "9\n16"},
      {18, {"done 1", "error 50000", "done 1"}, "9\n18"},
      {19, {"done 1", "error 2754"}, "16"},
      {25, {"done 1", "error 2754"}, "16"},
      {30, {"done 1", "error 2754"}, "16"},
  };
  for (const Severity& s : severities) {
    SCOPED_TRACE(s.given);
    const std::string raise = "RAISERROR(N'm', " + std::to_string(s.given) + ", 1)";
    EXPECT_EQ(run("SET XACT_ABORT ON\n"
                  "BEGIN TRY " + raise + " INSERT INTO T_F VALUES (0) END TRY\n"
                  "BEGIN CATCH INSERT INTO T_F VALUES (ERROR_SEVERITY()) END CATCH\n" +
                  raise + "\nINSERT INTO T_F VALUES (9)"),
              std::make_pair(s.events, std::string(s.rows)));
  }
}

}  // namespace
