// Remote procedure calls as the engine runs them: sp_executesql with its parameter
// definitions, procedures by name, sp_prepare / sp_execute / sp_unprepare with their handles,
// OUTPUT parameters numbered by their place in the call, and SQL Server's errors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "erpsim/engine_recorder.h"

namespace {

using erpsim::ColumnInfo;
using erpsim::RpcCall;
using erpsim::RpcParameter;
using erpsim::SqlType;

ColumnInfo type(SqlType t, int length = 0) {
  ColumnInfo c;
  c.type = t;
  c.length = length;
  return c;
}
RpcParameter text(const std::string& value, SqlType t = SqlType::NVarChar) {
  return RpcParameter{"", type(t, 4000), value};
}
RpcParameter number(std::int64_t v, const std::string& name = "") { return RpcParameter{name, type(SqlType::Int), v}; }
RpcParameter output(const std::string& name) { return RpcParameter{name, type(SqlType::Int), {}, true}; }

struct RpcCase {
  const char* what;
  RpcCall call;
  const char* rows;      // the first result set
  // Statement and procedure ends, return values: "done 1,out 3 @o=10,proc 0"; none for a call
  // refused before it ran (the reply then ends with an error).
  const char* dones;
  const char* messages;  // "number: text"
};

std::string join(const std::vector<std::string>& parts) {
  std::string out;
  for (const auto& p : parts) out += (out.empty() ? "" : ",") + p;
  return out;
}

class EngineRpc : public ::testing::Test {
 protected:
  EngineRpc() {
    EXPECT_TRUE(e.run("CREATE PROCEDURE p_Out @a int, @b int OUTPUT, @c int = 5 AS BEGIN SET NOCOUNT ON "
                      "SET @b = @a * @c RETURN 7 END").ok);
  }
  void check(const RpcCase& c) {
    const enginetest::Recorded r = e.call(c.call);
    EXPECT_EQ(r.rows.empty() ? "" : r.set_text(), c.rows) << c.what;
    EXPECT_EQ(join(r.dones), c.dones) << c.what;
    EXPECT_EQ(r.messages_text(), c.messages) << c.what;
  }
  enginetest::Engine e;
};

TEST_F(EngineRpc, CallsAsClientsMakeThem) {
  const RpcCase cases[] = {
      {"sp_executesql with parameters by place",
       {"sp_executesql", {text("SELECT @a + @b"), text("@a int, @b int"), number(1), number(2)}},
       "3", "done 1,proc 0", ""},
      {"... by name, and an OUTPUT one numbered by its place in the call",
       {"sp_executesql", {text("SET @o = 2 * @i"), text("@i int, @o int OUTPUT"), number(5, "@i"), output("@o")}},
       "", "done 1,out 3 @o=10,proc 0", ""},
      {"... without parameters, NULL statement",
       {"sp_executesql", {RpcParameter{"", type(SqlType::NVarChar, 10), {}}}}, "", "proc 0", ""},
      {"a procedure by name: positional OUTPUT named as declared, a default asked for",
       {"[dbo].[p_Out]", {number(3), output(""), RpcParameter{"", type(SqlType::Int), {}, false, true}}},
       "", "out 1 @b=15,proc 7", ""},
      {"a statement that is not Unicode",
       {"sp_executesql", {text("SELECT 1", SqlType::VarChar)}}, "", "",
       "214: Procedure expects parameter '@statement' of type 'ntext/nchar/nvarchar'."},
      {"no statement", {"sp_executesql", {}}, "", "",
       "201: Procedure or function 'sp_executesql' expects parameter '@statement', which was not supplied."},
      {"a syntax error in the statement runs nothing",
       {"sp_executesql", {text("SELECT 1\nSELECT 2 +")}}, "", "", "102: Incorrect syntax near '+'."},
      {"an undeclared variable", {"sp_executesql", {text("SELECT @x"), text("@a int"), number(1)}}, "", "",
       "137: Must declare the scalar variable \"@x\"."},
      {"a value for no parameter",
       {"sp_executesql", {text("SELECT @a"), text("@a int"), number(1, "@z")}}, "", "",
       "8145: @z is not a parameter for procedure ."},
      {"an unknown procedure", {"p_Missing", {}}, "", "", "2812: Could not find stored procedure 'p_Missing'."},
      {"server cursors", {"sp_cursoropen", {}}, "", "",
       "156: erpsim does not support sp_cursoropen (server cursors) (line 1)"},
  };
  for (const auto& c : cases) check(c);
}

TEST_F(EngineRpc, PreparedStatementsByHandle) {
  const RpcParameter statement = text("SELECT @a * 2"), definitions = text("@a int");
  check({"sp_prepare gives handle 1", {"sp_prepare", {output("@h"), definitions, statement}}, "", "out 0 @h=1,proc 0", ""});
  check({"sp_prepexec gives handle 2 and runs it",
         {"sp_prepexec", {output("@h"), definitions, statement, number(4)}}, "8", "done 1,out 0 @h=2,proc 0", ""});
  check({"sp_execute", {"sp_execute", {number(1), number(5)}}, "10", "done 1,proc 0", ""});
  check({"sp_unprepare", {"sp_unprepare", {number(1)}}, "", "proc 0", ""});
  check({"an unprepared handle", {"sp_execute", {number(1), number(5)}}, "", "",
         "8179: Could not find prepared statement with handle 1."});
  check({"the other handle lives on", {"sp_execute", {number(2), number(6)}}, "12", "done 1,proc 0", ""});
}

// sp_reset_connection (pytds calls it when it hands a pooled connection out again) and a
// reset asked for in a request's header leave what a new log-in would have.
TEST_F(EngineRpc, AResetLeavesTheStateOfALogIn) {
  for (bool by_procedure : {true, false}) {
    ASSERT_TRUE(e.run("CREATE TABLE #Mine (a int) SET LOCK_TIMEOUT 1234 SET NOCOUNT ON BEGIN TRAN").ok);
    check({"prepare", {"sp_prepare", {output("@h"), text(""), text("SELECT 1")}}, "",
           by_procedure ? "out 0 @h=1,proc 0" : "out 0 @h=2,proc 0", ""});
    if (by_procedure) {
      check({"sp_reset_connection", {"sp_reset_connection", {}}, "", "proc 0", ""});
    } else {
      enginetest::Recorded r;
      enginetest::RecordingSink sink(r);
      e.session->reset(false, sink);
    }
    EXPECT_EQ(e.run("SELECT OBJECT_ID(N'tempdb..#Mine'), @@LOCK_TIMEOUT, @@TRANCOUNT").set_text(), "NULL|-1|0");
    check({"no prepared statement", {"sp_execute", {number(by_procedure ? 1 : 2)}}, "", "",
           by_procedure ? "8179: Could not find prepared statement with handle 1."
                        : "8179: Could not find prepared statement with handle 2."});
  }
  // RESETCONNECTIONSKIPTRAN keeps the transaction.
  ASSERT_TRUE(e.run("BEGIN TRAN").ok);
  enginetest::Recorded r;
  enginetest::RecordingSink sink(r);
  e.session->reset(true, sink);
  EXPECT_EQ(e.run("SELECT @@TRANCOUNT ROLLBACK").set_text(), "1");
}

}  // namespace
