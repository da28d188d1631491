// The session and its queries through the real ODBC driver against erpsim, checked by what
// the server received; and the extras built on them (statement operations, the session
// pool, procedure calls).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <thread>

#include "db/session.h"
#include "extras/proc_call.h"
#include "extras/session_pool.h"
#include "extras/session_queries.h"
#include "support/batch_log.h"
#include "integration/test_server.h"
#include "support/erpsim_server.h"

namespace {

using testsupport::ErpsimOptions;
using testsupport::ErpsimServer;
using testsupport::LoggedBatch;

// These tests check what the server received (erpsim's batch log) or need its fault switches.
constexpr const char* kErpsimOnly = "checks what erpsim received; not run against another server";

using testsupport::kConnectionPreamble;

// The connection values of erpsim's ERP database, the login given or the right one.
db::ConnectParams Erp(const ErpsimServer& server, const std::string& app = "Quelvo",
                      const std::string& password = testsupport::kErpPassword) {
  return {.server = db::ServerName(server.server_value()), .database = testsupport::kErpDatabase, .user = testsupport::kErpLogin,
          .password = password, .application = app};
}

void open(db::Session& sql, const ErpsimServer& server, const std::string& app = "Quelvo") {
  ASSERT_NO_THROW(sql.open(Erp(server, app)));
}

// What the server received from the program.
std::vector<LoggedBatch> Batches(const ErpsimServer& server) { return testsupport::parse_batch_log(server.log_text()); }

// The statements the server received, without the session options ahead of each
// connection's first (or in a batch of their own, ahead of a CREATE PROCEDURE, say).
std::vector<std::string> Statements(const ErpsimServer& server) {
  std::vector<std::string> out;
  for (const LoggedBatch& b : Batches(server)) {
    std::string statement = testsupport::without_preamble(b.sql);
    if (!statement.empty()) out.push_back(std::move(statement));
  }
  return out;
}

int SelectInt(db::Session& sql, const std::string& text) {
  auto q = sql.create_query();
  q->set_text(text);
  q->open();
  return q->field(0).as_int32();
}

TEST(Session, OptionsGoAheadOfTheFirstStatementOfEveryConnection) {
  if (testsupport::external_server()) GTEST_SKIP() << kErpsimOnly;
  ErpsimServer server;
  db::Session sql;
  open(sql, server);
  EXPECT_TRUE(sql.is_open());
  open(sql, server);  // an open session is reconnected from scratch; nothing is sent yet
  EXPECT_TRUE(Batches(server).empty());
  EXPECT_EQ(SelectInt(sql, "select 1"), 1);
  EXPECT_EQ(SelectInt(sql, "select 2"), 2);
  open(sql, server);
  EXPECT_EQ(SelectInt(sql, "select 3"), 3);
  const auto batches = Batches(server);
  ASSERT_EQ(batches.size(), 3u);
  EXPECT_EQ(batches[0].sql, kConnectionPreamble + "select 1\r\n");
  EXPECT_EQ(batches[1].sql, "select 2\r\n");
  EXPECT_EQ(batches[2].sql, kConnectionPreamble + "select 3\r\n");
  EXPECT_EQ(batches[0].connection, batches[1].connection);
  EXPECT_NE(batches[1].connection, batches[2].connection);
  EXPECT_EQ(batches[0].application, "Quelvo");
  sql.close();
  sql.close();
  EXPECT_FALSE(sql.is_open());
}

// Options that the server refuses are the open's failure, wherever they travel: the
// statement raises SessionOpenError, the session is closed and tells why, as a failed open
// does. An error of the statement after them is the statement's: the options, run alone to
// tell (the driver manager may not say which line failed), then hold for what follows.
TEST(Session, RefusedOptionsAreTheOpensFailureAndAStatementErrorIsNot) {
  if (testsupport::external_server()) GTEST_SKIP() << kErpsimOnly;
  ErpsimServer refusing(ErpsimOptions{{"--refuse-option", "ARITHABORT"}});
  db::Session sql;
  open(sql, refusing);
  try {
    SelectInt(sql, "select 1");
    ADD_FAILURE() << "no error";
  } catch (const db::SessionOpenError& e) {
    EXPECT_STREQ(e.what(), "'ARITHABORT' is not a recognized SET option.");
    EXPECT_EQ(e.native_error(), 195);
  }
  EXPECT_FALSE(sql.is_open());

  ErpsimServer server;
  open(sql, server);
  try {
    SelectInt(sql, "select * from T_None");
    ADD_FAILURE() << "no error";
  } catch (const db::SessionOpenError&) {
    ADD_FAILURE() << "a statement's error taken for the options'";
  } catch (const db::DatabaseError&) {
  }
  EXPECT_TRUE(sql.is_open());
  EXPECT_EQ(SelectInt(sql, "select 1"), 1);
  EXPECT_EQ(SelectInt(sql, "select 2"), 2);
  const auto batches = Batches(server);
  ASSERT_EQ(batches.size(), 4u);
  EXPECT_EQ(batches[0].sql, kConnectionPreamble + "select * from T_None\r\n");
  EXPECT_EQ(batches[1].sql, kConnectionPreamble);
  EXPECT_EQ(batches[2].sql, "select 1\r\n");
  EXPECT_EQ(batches[3].sql, "select 2\r\n");
}

TEST(Session, FailedOpenLeavesTheSessionClosedAndReopenable) {
  if (testsupport::external_server()) GTEST_SKIP() << kErpsimOnly;
  ErpsimServer server;
  db::Session sql;
  try {
    sql.open(Erp(server, "Quelvo", "wrong"));
    FAIL() << "opened";
  } catch (const db::SessionOpenError& e) {
    EXPECT_NE(std::string(e.what()).find("Login failed for user"), std::string::npos) << e.what();
    EXPECT_EQ(e.kind(), db::ErrorKind::LoginRefused);
  }
  EXPECT_FALSE(sql.is_open());
  open(sql, server);
  EXPECT_EQ(SelectInt(sql, "select 7"), 7);
}

TEST(Session, AnotherIsOpenedAsThisOneWasOnAConnectionOfItsOwn) {
  if (testsupport::external_server()) GTEST_SKIP() << kErpsimOnly;
  ErpsimServer server;
  db::Session sql;
  open(sql, server, "Quelvo-A");
  const int spid = SelectInt(sql, "SELECT @@SPID");
  const std::unique_ptr<db::Session> other = sql.open_another();
  EXPECT_NE(SelectInt(*other, "SELECT @@SPID"), spid);
  const auto batches = Batches(server);
  ASSERT_EQ(batches.size(), 2u);
  EXPECT_EQ(batches[1].sql, kConnectionPreamble + "SELECT @@SPID\r\n");
  EXPECT_EQ(batches[1].application, "Quelvo-A");
  EXPECT_NE(batches[0].connection, batches[1].connection);
}

TEST(Query, TimeOutEndsAWaitAsATimeOutAndTheSessionGoesOn) {
  if (testsupport::external_server()) GTEST_SKIP() << kErpsimOnly;
  ErpsimServer server;
  db::Session holder, waiter;
  open(holder, server);
  open(waiter, server);
  holder.execute_script("BEGIN TRAN UPDATE TabZeme SET Nazev = Nazev");
  auto q = waiter.create_query();
  q->set_timeout(1);
  q->set_text("SELECT COUNT(*) FROM TabZeme");
  try {
    q->open();
    ADD_FAILURE() << "the query did not wait";
  } catch (const odbc::DatabaseError& e) {
    EXPECT_EQ(e.kind(), odbc::ErrorKind::Timeout) << e.what();
  }
  holder.execute_script("COMMIT");
  EXPECT_EQ(SelectInt(waiter, "SELECT 7"), 7);
}

TEST(Session, TextIsSentAsWrittenWithoutParameterMarkers) {
  if (testsupport::external_server()) GTEST_SKIP() << kErpsimOnly;
  ErpsimServer server;
  db::Session sql;
  open(sql, server);
  auto q = sql.create_query();
  q->set_lines({"select N'a?b :x {fn now()}' -- ? :y", "/* ? */"});
  q->open();
  EXPECT_EQ(q->field(0).as_string(), "a?b :x {fn now()}");
  EXPECT_EQ(Statements(server), std::vector<std::string>{"select N'a?b :x {fn now()}' -- ? :y\r\n/* ? */\r\n"});
  // A bare "?" is no T-SQL; FreeTDS refuses it before sending, and the error says why.
  q->set_text("select 1 where 1 = ?");
  try {
    q->open();
    FAIL() << "no error";
  } catch (const odbc::DatabaseError& e) {
    EXPECT_NE(std::string(e.what()).find("parameter marker"), std::string::npos) << e.what();
  }
  EXPECT_TRUE(sql.is_open());
}

// The text goes to FreeTDS as UTF-8 and to other drivers as UTF-16: either way the server
// receives the program's characters, every plane's, and a broken sequence as U+FFFD.
TEST(Session, TextReachesTheServerCharacterForCharacter) {
  if (testsupport::external_server()) GTEST_SKIP() << kErpsimOnly;
  ErpsimServer server;
  db::Session sql;
  open(sql, server);
  auto q = sql.create_query();
  q->set_text("select N'Žluťoučký kůň \xF0\x9F\x98\x80 \xC3'");
  q->open();
  EXPECT_EQ(q->field(0).as_string(), "Žluťoučký kůň \xF0\x9F\x98\x80 \xEF\xBF\xBD");
  EXPECT_EQ(Statements(server),
            std::vector<std::string>{"select N'Žluťoučký kůň \xF0\x9F\x98\x80 \xEF\xBF\xBD'\r\n"});
}

// A query over three rows (1, 2, 3), not yet opened.
std::unique_ptr<db::Query> ThreeRowStream(db::Session& sql) {
  sql.execute_script("CREATE TABLE T_Rows (N int NOT NULL)\r\nGO\r\n"
                     "INSERT INTO T_Rows VALUES (1)\r\nINSERT INTO T_Rows VALUES (2)\r\n"
                     "INSERT INTO T_Rows VALUES (3)\r\n");
  auto query = sql.create_query();
  query->set_text("select N from T_Rows order by N");
  return query;
}

// One connection carries one result at a time: while a query streams, its rows occupy the
// connection, and nothing may run under them or pull the connection away.
TEST(Streaming, AnotherQueryIsRefusedAndTheStreamReadsOnUntouched) {
  ErpsimServer server;
  db::Session sql;
  open(sql, server);
  auto stream = ThreeRowStream(sql);
  stream->open_blocks();
  ASSERT_FALSE(stream->eof());
  std::vector<std::int64_t> rows;
  for (std::size_t r = 0; r < stream->block().size(); ++r) rows.push_back(stream->block().int64(0, r));
  EXPECT_THROW(SelectInt(sql, "select 7"), odbc::DatabaseError);
  EXPECT_FALSE(stream->next_block());
  EXPECT_EQ(rows, (std::vector<std::int64_t>{1, 2, 3}));
  // Read to the end, the stream frees the connection by itself.
  EXPECT_EQ(SelectInt(sql, "select 7"), 7);
}

TEST(Streaming, ClosingOrReopeningTheSessionEndsTheStreamFirst) {
  ErpsimServer server;
  db::Session sql;
  open(sql, server);
  auto stream = ThreeRowStream(sql);
  stream->open_blocks();
  ASSERT_TRUE(stream->active());
  sql.close();
  EXPECT_FALSE(stream->active());
  EXPECT_TRUE(stream->eof());
  EXPECT_FALSE(stream->next_block());  // nothing left to read, and nothing dangling to read it from
  open(sql, server);
  stream->open_blocks();
  ASSERT_FALSE(stream->eof());
  open(sql, server);  // reopening closes first
  EXPECT_FALSE(stream->active());
  EXPECT_EQ(SelectInt(sql, "select 7"), 7);
}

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
    open(sql, server);
    sql.execute_script(c.script);
    EXPECT_EQ(Statements(server), c.sent) << c.script;
  }
  // "GO 2" is no separator: one piece of three lines, which the server refuses.
  if (testsupport::external_server()) GTEST_SKIP() << kErpsimOnly;
  ErpsimServer server;
  db::Session sql;
  open(sql, server);
  EXPECT_THROW(sql.execute_script("select 1\r\nGO 2\r\nselect 2"), odbc::DatabaseError);
  EXPECT_EQ(Statements(server), std::vector<std::string>{"select 1\r\nGO 2\r\nselect 2\r\n"});
}

TEST(Signature, CommentLeadsTheTextWhileOpenAndLeavesWithClose) {
  if (testsupport::external_server()) GTEST_SKIP() << kErpsimOnly;
  ErpsimServer server;
  db::Session sql;
  open(sql, server);
  sql.set_signature("Import");
  auto q = sql.create_query();
  q->set_text("select 1");
  q->open();
  EXPECT_EQ(q->text(), "/* Import */\r\nselect 1\r\n");
  q->close();
  EXPECT_EQ(q->text(), "select 1\r\n");
  q->execute();
  EXPECT_EQ(q->text(), "select 1\r\n");
  sql.set_signature("");
  q->open();
  EXPECT_EQ(Statements(server), (std::vector<std::string>{"/* Import */\r\nselect 1\r\n",
                                                               "/* Import */\r\nselect 1\r\n", "select 1\r\n"}));
}

TEST(StatementOperations, SendTheirFixedTexts) {
  if (testsupport::external_server()) GTEST_SKIP() << kErpsimOnly;
  ErpsimServer server(ErpsimOptions{{"--demo"}});
  db::Session sql;
  open(sql, server);
  EXPECT_FALSE(extras::is_empty_table(sql, "TabZeme", "  "));
  EXPECT_TRUE(extras::is_empty_table(sql, "TabZeme", "ID=-5"));
  EXPECT_TRUE(extras::object_exists(sql, "hvw_ClientsOrganizace"));
  EXPECT_FALSE(extras::object_exists(sql, "O'X"));
  extras::drop_temp_table(sql, "#PomTab_ZK");
  EXPECT_EQ(Statements(server),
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
  open(sql, server);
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

TEST(LostConnection, IsRepairedOnceWithTheOptionsAgainAndTheQueryRepeated) {
  if (testsupport::external_server()) GTEST_SKIP() << kErpsimOnly;
  // Lost at a connection's first batch, which carries the options, or at a later one.
  for (const char* at : {"1", "2"}) {
    SCOPED_TRACE(at);
    ErpsimServer server(ErpsimOptions{{"--drop-at-batch", at}});
    db::Session sql;
    open(sql, server);
    if (std::string(at) == "2") {
      EXPECT_EQ(SelectInt(sql, "select 1"), 1);
    }
    EXPECT_EQ(SelectInt(sql, "select 42"), 42);
    const auto batches = Batches(server);
    ASSERT_GE(batches.size(), 2u);
    const LoggedBatch& lost = batches[batches.size() - 2];
    const LoggedBatch& again = batches.back();
    EXPECT_EQ(testsupport::without_preamble(lost.sql), "select 42\r\n");
    EXPECT_EQ(again.sql, kConnectionPreamble + "select 42\r\n");
    EXPECT_NE(lost.connection, again.connection);
    EXPECT_TRUE(sql.is_open());
  }
}

TEST(LostConnection, LostAgainWhileRepeatingRaisesInsteadOfLooping) {
  // Every connection drops at its first batch: the options never get through, and the one
  // repetition fails as the open.
  if (testsupport::external_server()) GTEST_SKIP() << kErpsimOnly;
  ErpsimServer server(ErpsimOptions{{"--drop-at-batch", "1", "--drop-every"}});
  db::Session sql;
  open(sql, server);
  try {
    SelectInt(sql, "select 1");
    ADD_FAILURE() << "no error";
  } catch (const db::SessionOpenError& e) {
    EXPECT_EQ(e.kind(), db::ErrorKind::ConnectionLost);
  }
  EXPECT_FALSE(sql.is_open());
  EXPECT_EQ(Batches(server).size(), 2u);
}

TEST(LostConnection, AReopenedSessionRepairsItsFirstLoss) {
  // The last connection's repair failed; the session opened anew owes nothing to it.
  if (testsupport::external_server()) GTEST_SKIP() << kErpsimOnly;
  ErpsimServer always(ErpsimOptions{{"--drop-at-batch", "1", "--drop-every"}});
  db::Session sql;
  open(sql, always);
  EXPECT_THROW(SelectInt(sql, "select 1"), db::SessionOpenError);
  ErpsimServer once(ErpsimOptions{{"--drop-at-batch", "1"}});
  open(sql, once);
  EXPECT_EQ(SelectInt(sql, "select 42"), 42);
}

TEST(LostConnection, BatchMarkedNeverReexecuteIsNotSentAgain) {
  if (testsupport::external_server()) GTEST_SKIP() << kErpsimOnly;
  ErpsimServer server(ErpsimOptions{{"--drop-at-batch", "2"}});
  db::Session sql;
  open(sql, server);
  EXPECT_EQ(SelectInt(sql, "select 7"), 7);
  auto q = sql.create_query();
  q->set_text("select 1");
  q->set_never_reexecute();
  try {
    q->execute();
    FAIL() << "no error";
  } catch (const odbc::DatabaseError& e) {
    EXPECT_EQ(e.kind(), odbc::ErrorKind::ConnectionLost);
    EXPECT_FALSE(std::string(e.what()).empty());
  }
  const auto batches = Batches(server);
  ASSERT_EQ(batches.size(), 2u);
  EXPECT_EQ(batches[1].sql, "select 1\r\n");
}

TEST(Pool, ThirdThreadWaitsForASessionAndSessionsOpenLazilyWithNumberedNames) {
  if (testsupport::external_server()) GTEST_SKIP() << kErpsimOnly;
  ErpsimServer server;
  extras::SessionPool pool(2);
  ASSERT_NO_THROW(pool.open(Erp(server, "Pool")));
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
  EXPECT_EQ(Statements(server).back().rfind("/* third */\r\n", 0), 0u);
  EXPECT_EQ(SelectInt(pool.session(0), "select 1"), 1);
  EXPECT_EQ(SelectInt(pool.session(1), "select 2"), 2);
  std::map<std::string, std::string> apps;
  for (const LoggedBatch& batch : Batches(server)) apps[testsupport::without_preamble(batch.sql)] = batch.application;
  EXPECT_EQ(apps["select 1\r\n"], "Pool_1");
  EXPECT_EQ(apps["select 2\r\n"], "Pool_2");
}

TEST(Pool, NestedBorrowGetsTheSameSessionAndAFailedOpenLeavesItFree) {
  if (testsupport::external_server()) GTEST_SKIP() << kErpsimOnly;
  ErpsimServer server;
  extras::SessionPool pool(0);  // at least one session
  ASSERT_EQ(pool.size(), 1u);
  ASSERT_NO_THROW(pool.open(Erp(server, "P")));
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
  db::ConnectParams nowhere = Erp(server, "P");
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
  open(sql, server);
  sql.execute_script("CREATE PROCEDURE dbo.p_test @A int, @B nvarchar(20) AS RETURN @A + LEN(@B)");
  EXPECT_EQ(extras::exec_proc_named(sql, "p_test", {"@A", "@B"}, {std::int32_t{40}, std::string("ab")}), 42);
  EXPECT_EQ(extras::exec_proc_pairs(sql, "p_test", {std::string("@B"), std::string("x'y"), std::string("@A"), std::int64_t{1}}), 4);
  auto q = sql.create_query();
  EXPECT_EQ(extras::exec_proc(sql, "p_test", {std::int32_t{1}, std::string("a")}, q.get()), -1000);
  // A CREATE PROCEDURE must start its batch: the session options went ahead of it alone.
  EXPECT_EQ(Batches(server).at(0).sql, kConnectionPreamble);
  const auto sent = Statements(server);
  ASSERT_EQ(sent.size(), 4u);
  EXPECT_EQ(sent[0].rfind("CREATE PROCEDURE", 0), 0u);
  EXPECT_EQ(sent[1], "DECLARE @ret integer\r\nEXEC @ret=p_test @A=40, @B=N'ab'\r\nSELECT @ret\r\n");
  EXPECT_EQ(sent[2], "DECLARE @ret integer\r\nEXEC @ret=p_test @B=N'x''y', @A=1\r\nSELECT @ret\r\n");
  EXPECT_EQ(sent[3], "EXEC p_test 1, N'a'\r\n");
}

}  // namespace
