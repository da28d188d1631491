// The extras built on the session (the script runner, statement operations, the session
// pool, procedure calls) through the real ODBC driver against erpsim.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <thread>

#include "db/session.h"
#include "extras/proc_call.h"
#include "extras/session_pool.h"
#include "extras/session_queries.h"
#include "integration/erp_session.h"
#include "integration/test_server.h"

namespace {

using testsupport::batches_received;
using testsupport::erp_params;
using testsupport::ErpsimOptions;
using testsupport::ErpsimServer;
using testsupport::kConnectionPreamble;
using testsupport::kErpsimOnly;
using testsupport::LoggedBatch;
using testsupport::open_erp;
using testsupport::select_int;
using testsupport::statements_received;

TEST(ExecuteScript, SplitsAtGoLinesOnly) {
  struct Case {
    const char* script;
    std::vector<std::string> sent;
  };
  const Case cases[] = {
      {"select 1\r\nGO\r\nselect 2", {"select 1\r\n", "select 2\r\n"}},
      {"select 1\n go \nselect 2\n", {"select 1\r\n", "select 2\r\n"}},
      {"select 1\rselect 2\rGO", {"select 1\r\nselect 2\r\n"}},
      {"", {}},
  };
  for (const Case& c : cases) {
    if (testsupport::external_server()) GTEST_SKIP() << kErpsimOnly;
    ErpsimServer server;
    db::Session sql;
    open_erp(sql, server);
    extras::execute_script(sql, c.script);
    EXPECT_EQ(statements_received(server), c.sent) << c.script;
  }
  // "GO 2" is no separator: one piece of three lines, which the server refuses.
  if (testsupport::external_server()) GTEST_SKIP() << kErpsimOnly;
  ErpsimServer server;
  db::Session sql;
  open_erp(sql, server);
  EXPECT_THROW(extras::execute_script(sql, "select 1\r\nGO 2\r\nselect 2"), odbc::DatabaseError);
  EXPECT_EQ(statements_received(server), std::vector<std::string>{"select 1\r\nGO 2\r\nselect 2\r\n"});
}


TEST(StatementOperations, SendTheirFixedTexts) {
  if (testsupport::external_server()) GTEST_SKIP() << kErpsimOnly;
  ErpsimServer server(ErpsimOptions{{"--demo"}});
  db::Session sql;
  open_erp(sql, server);
  EXPECT_FALSE(extras::is_empty_table(sql, "TabZeme", "  "));
  EXPECT_TRUE(extras::is_empty_table(sql, "TabZeme", "ID=-5"));
  EXPECT_TRUE(extras::object_exists(sql, "hvw_ClientsOrganizace"));
  EXPECT_FALSE(extras::object_exists(sql, "O'X"));
  extras::drop_temp_table(sql, "#PomTab_ZK");
  EXPECT_EQ(statements_received(server),
            (std::vector<std::string>{
                "IF EXISTS(SELECT * FROM TabZeme   ) SELECT 1 ELSE SELECT 0\r\n",
                "IF EXISTS(SELECT * FROM TabZeme WHERE ID=-5) SELECT 1 ELSE SELECT 0\r\n",
                "IF (OBJECT_ID(N'hvw_ClientsOrganizace')IS NOT NULL) SELECT 1 ELSE SELECT 0\r\n",
                "IF (OBJECT_ID(N'O''X')IS NOT NULL) SELECT 1 ELSE SELECT 0\r\n",
                "IF OBJECT_ID(N'tempdb..#PomTab_ZK') IS NOT NULL BEGIN DROP TABLE #PomTab_ZK END\r\n"}));
}

TEST(StatementOperations, SelectFillsSlotsFromTheFirstRow) {
  if (testsupport::external_server()) GTEST_SKIP() << kErpsimOnly;
  ErpsimServer server;
  db::Session sql;
  open_erp(sql, server);
  long double f = -1;
  extras::Currency c{-1};
  extras::Variant v;
  std::int64_t i = -1, extra = -1;
  extras::Variant extra_v;
  EXPECT_EQ(extras::select_into(sql, "select 2.5, 3.25, N'x', 9000000000", {&f, &c, &v, &i, &extra, &extra_v}), 1);
  EXPECT_EQ(f, 2.5L);
  EXPECT_EQ(c, extras::Currency{32500});
  EXPECT_EQ(v, extras::Variant{std::string("x")});
  EXPECT_EQ(i, 9000000000);
  EXPECT_EQ(extra, 0);
  EXPECT_EQ(extra_v, extras::Variant{extras::SqlNull{}});
}


TEST(Pool, ThirdThreadWaitsForASessionAndSessionsOpenLazilyWithNumberedNames) {
  if (testsupport::external_server()) GTEST_SKIP() << kErpsimOnly;
  ErpsimServer server;
  extras::SessionPool pool(2);
  ASSERT_NO_THROW(pool.open(erp_params(server, "Pool")));
  EXPECT_TRUE(pool.session(0).is_open());
  EXPECT_FALSE(pool.session(1).is_open());

  std::atomic<int> held{0};
  std::atomic<bool> release{false};
  auto holder = [&] {
    db::Session* s = pool.borrow("holder");
    ++held;
    while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    pool.give_back(s);
  };
  std::thread a(holder), b(holder);
  while (held < 2) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(pool.session(1).is_open());

  std::atomic<bool> third_done{false};
  std::thread c([&] {
    EXPECT_TRUE(pool.object_exists("hvw_ClientsOrganizace", "third"));
    third_done = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  EXPECT_FALSE(third_done);  // both sessions are held
  release = true;
  a.join();
  b.join();
  c.join();
  EXPECT_TRUE(third_done);
  EXPECT_EQ(pool.in_use(0) + pool.in_use(1), 0);

  // The third thread's statement carries its signature.
  EXPECT_EQ(statements_received(server).back().rfind("/* third */\r\n", 0), 0u);
  EXPECT_EQ(select_int(pool.session(0), "select 1"), 1);
  EXPECT_EQ(select_int(pool.session(1), "select 2"), 2);
  std::map<std::string, std::string> apps;
  for (const LoggedBatch& batch : batches_received(server)) apps[testsupport::without_preamble(batch.sql)] = batch.application;
  EXPECT_EQ(apps["select 1\r\n"], "Pool_1");
  EXPECT_EQ(apps["select 2\r\n"], "Pool_2");
}

TEST(Pool, NestedBorrowGetsTheSameSessionAndAFailedOpenLeavesItFree) {
  if (testsupport::external_server()) GTEST_SKIP() << kErpsimOnly;
  ErpsimServer server;
  extras::SessionPool pool(0);  // at least one session
  ASSERT_EQ(pool.size(), 1u);
  ASSERT_NO_THROW(pool.open(erp_params(server, "P")));
  db::Session* first = pool.borrow("a");
  db::Session* second = pool.borrow("b");
  EXPECT_EQ(first, second);
  EXPECT_EQ(pool.in_use(0), 2);
  EXPECT_EQ(first->signature(), "b");
  pool.give_back(second);
  pool.give_back(first);
  EXPECT_EQ(pool.in_use(0), 0);
  EXPECT_EQ(first->signature(), "");
  auto q = pool.borrow_query("q");
  EXPECT_EQ(pool.in_use(0), 1);
  pool.return_query(q);
  EXPECT_EQ(q, nullptr);
  EXPECT_EQ(pool.in_use(0), 0);

  // A closed session that cannot be opened: the pool's own error, nothing borrowed.
  extras::SessionPool bad(1);
  db::ConnectParams nowhere = erp_params(server, "P");
  nowhere.server = db::ServerName("127.0.0.1,1");
  EXPECT_THROW(bad.open(nowhere), db::SessionOpenError);
  try {
    bad.borrow("x");
    FAIL() << "no error";
  } catch (const odbc::DatabaseError& e) {
    EXPECT_STREQ(e.what(), "Connection to database lost (MultiThreadSQL).");
    EXPECT_EQ(e.native_error(), 10005);
    EXPECT_EQ(e.state(), 255);
    EXPECT_EQ(e.severity(), 16);
  }
  EXPECT_EQ(bad.in_use(0), 0);
}

TEST(ProcedureCalls, ReturnStatusAndCallerQuery) {
  if (testsupport::external_server()) GTEST_SKIP() << kErpsimOnly;
  ErpsimServer server;
  db::Session sql;
  open_erp(sql, server);
  extras::execute_script(sql, "CREATE PROCEDURE dbo.p_test @A int, @B nvarchar(20) AS RETURN @A + LEN(@B)");
  EXPECT_EQ(extras::exec_proc_named(sql, "p_test", {"@A", "@B"}, {std::int32_t{40}, std::string("ab")}), 42);
  EXPECT_EQ(extras::exec_proc_pairs(sql, "p_test", {std::string("@B"), std::string("x'y"), std::string("@A"), std::int64_t{1}}), 4);
  auto q = sql.create_query();
  EXPECT_EQ(extras::exec_proc(sql, "p_test", {std::int32_t{1}, std::string("a")}, q.get()), -1000);
  // A CREATE PROCEDURE must start its batch: the session options went ahead of it alone.
  EXPECT_EQ(batches_received(server).at(0).sql, kConnectionPreamble);
  const auto sent = statements_received(server);
  ASSERT_EQ(sent.size(), 4u);
  EXPECT_EQ(sent[0].rfind("CREATE PROCEDURE", 0), 0u);
  EXPECT_EQ(sent[1], "DECLARE @ret integer\r\nEXEC @ret=p_test @A=40, @B=N'ab'\r\nSELECT @ret\r\n");
  EXPECT_EQ(sent[2], "DECLARE @ret integer\r\nEXEC @ret=p_test @B=N'x''y', @A=1\r\nSELECT @ret\r\n");
  EXPECT_EQ(sent[3], "EXEC p_test 1, N'a'\r\n");
}

}  // namespace
