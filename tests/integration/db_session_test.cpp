// The session and its queries through the real ODBC driver against erpsim, checked by what
// the server received.
#include <gtest/gtest.h>

#include "db/session.h"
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

TEST(Session, OptionsGoAheadOfTheFirstStatementOfEveryConnection) {
  if (testsupport::external_server()) GTEST_SKIP() << kErpsimOnly;
  ErpsimServer server;
  db::Session sql;
  open_erp(sql, server);
  EXPECT_TRUE(sql.is_open());
  open_erp(sql, server);  // an open session is reconnected from scratch; nothing is sent yet
  EXPECT_TRUE(batches_received(server).empty());
  EXPECT_EQ(select_int(sql, "select 1"), 1);
  EXPECT_EQ(select_int(sql, "select 2"), 2);
  open_erp(sql, server);
  EXPECT_EQ(select_int(sql, "select 3"), 3);
  const auto batches = batches_received(server);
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
  open_erp(sql, refusing);
  try {
    select_int(sql, "select 1");
    ADD_FAILURE() << "no error";
  } catch (const db::SessionOpenError& e) {
    EXPECT_STREQ(e.what(), "'ARITHABORT' is not a recognized SET option.");
    EXPECT_EQ(e.native_error(), 195);
  }
  EXPECT_FALSE(sql.is_open());

  ErpsimServer server;
  open_erp(sql, server);
  try {
    select_int(sql, "select * from T_None");
    ADD_FAILURE() << "no error";
  } catch (const db::SessionOpenError&) {
    ADD_FAILURE() << "a statement's error taken for the options'";
  } catch (const db::DatabaseError&) {
  }
  EXPECT_TRUE(sql.is_open());
  EXPECT_EQ(select_int(sql, "select 1"), 1);
  EXPECT_EQ(select_int(sql, "select 2"), 2);
  const auto batches = batches_received(server);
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
    sql.open(erp_params(server, "Quelvo", "wrong"));
    FAIL() << "opened";
  } catch (const db::SessionOpenError& e) {
    EXPECT_NE(std::string(e.what()).find("Login failed for user"), std::string::npos) << e.what();
    EXPECT_EQ(e.kind(), db::ErrorKind::LoginRefused);
  }
  EXPECT_FALSE(sql.is_open());
  open_erp(sql, server);
  EXPECT_EQ(select_int(sql, "select 7"), 7);
}

TEST(Session, AnotherIsOpenedAsThisOneWasOnAConnectionOfItsOwn) {
  if (testsupport::external_server()) GTEST_SKIP() << kErpsimOnly;
  ErpsimServer server;
  db::Session sql;
  open_erp(sql, server, "Quelvo-A");
  const int spid = select_int(sql, "SELECT @@SPID");
  const std::unique_ptr<db::Session> other = sql.open_another();
  EXPECT_NE(select_int(*other, "SELECT @@SPID"), spid);
  const auto batches = batches_received(server);
  ASSERT_EQ(batches.size(), 2u);
  EXPECT_EQ(batches[1].sql, kConnectionPreamble + "SELECT @@SPID\r\n");
  EXPECT_EQ(batches[1].application, "Quelvo-A");
  EXPECT_NE(batches[0].connection, batches[1].connection);
}

TEST(Query, TimeOutEndsAWaitAsATimeOutAndTheSessionGoesOn) {
  if (testsupport::external_server()) GTEST_SKIP() << kErpsimOnly;
  ErpsimServer server;
  db::Session holder, waiter;
  open_erp(holder, server);
  open_erp(waiter, server);
  extras::execute_script(holder, "BEGIN TRAN UPDATE TabZeme SET Nazev = Nazev");
  auto q = waiter.create_query();
  q->set_timeout(1);
  q->set_text("SELECT COUNT(*) FROM TabZeme");
  try {
    q->open();
    ADD_FAILURE() << "the query did not wait";
  } catch (const odbc::DatabaseError& e) {
    EXPECT_EQ(e.kind(), odbc::ErrorKind::Timeout) << e.what();
  }
  extras::execute_script(holder, "COMMIT");
  EXPECT_EQ(select_int(waiter, "SELECT 7"), 7);
}

TEST(Session, TextIsSentAsWrittenWithoutParameterMarkers) {
  if (testsupport::external_server()) GTEST_SKIP() << kErpsimOnly;
  ErpsimServer server;
  db::Session sql;
  open_erp(sql, server);
  auto q = sql.create_query();
  q->set_lines({"select N'a?b :x {fn now()}' -- ? :y", "/* ? */"});
  q->open();
  EXPECT_EQ(q->field(0).as_string(), "a?b :x {fn now()}");
  EXPECT_EQ(statements_received(server), std::vector<std::string>{"select N'a?b :x {fn now()}' -- ? :y\r\n/* ? */\r\n"});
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
  open_erp(sql, server);
  auto q = sql.create_query();
  q->set_text("select N'Žluťoučký kůň \xF0\x9F\x98\x80 \xC3'");
  q->open();
  EXPECT_EQ(q->field(0).as_string(), "Žluťoučký kůň \xF0\x9F\x98\x80 \xEF\xBF\xBD");
  EXPECT_EQ(statements_received(server),
            std::vector<std::string>{"select N'Žluťoučký kůň \xF0\x9F\x98\x80 \xEF\xBF\xBD'\r\n"});
}

// A query over three rows (1, 2, 3), not yet opened.
std::unique_ptr<db::Query> three_row_stream(db::Session& sql) {
  extras::execute_script(sql, "CREATE TABLE T_Rows (N int NOT NULL)\r\nGO\r\n"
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
  open_erp(sql, server);
  auto stream = three_row_stream(sql);
  stream->open_blocks();
  ASSERT_FALSE(stream->eof());
  std::vector<std::int64_t> rows;
  for (std::size_t r = 0; r < stream->block().size(); ++r) rows.push_back(stream->block().int64(0, r));
  EXPECT_THROW(select_int(sql, "select 7"), odbc::DatabaseError);
  EXPECT_FALSE(stream->next_block());
  EXPECT_EQ(rows, (std::vector<std::int64_t>{1, 2, 3}));
  // Read to the end, the stream frees the connection by itself.
  EXPECT_EQ(select_int(sql, "select 7"), 7);
}

TEST(Streaming, ClosingOrReopeningTheSessionEndsTheStreamFirst) {
  ErpsimServer server;
  db::Session sql;
  open_erp(sql, server);
  auto stream = three_row_stream(sql);
  stream->open_blocks();
  ASSERT_TRUE(stream->active());
  sql.close();
  EXPECT_FALSE(stream->active());
  EXPECT_TRUE(stream->eof());
  EXPECT_FALSE(stream->next_block());  // nothing left to read, and nothing dangling to read it from
  open_erp(sql, server);
  stream->open_blocks();
  ASSERT_FALSE(stream->eof());
  open_erp(sql, server);  // reopening closes first
  EXPECT_FALSE(stream->active());
  EXPECT_EQ(select_int(sql, "select 7"), 7);
}


TEST(Signature, CommentLeadsTheTextWhileOpenAndLeavesWithClose) {
  if (testsupport::external_server()) GTEST_SKIP() << kErpsimOnly;
  ErpsimServer server;
  db::Session sql;
  open_erp(sql, server);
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
  EXPECT_EQ(statements_received(server), (std::vector<std::string>{"/* Import */\r\nselect 1\r\n",
                                                               "/* Import */\r\nselect 1\r\n", "select 1\r\n"}));
}


TEST(LostConnection, IsRepairedOnceWithTheOptionsAgainAndTheQueryRepeated) {
  if (testsupport::external_server()) GTEST_SKIP() << kErpsimOnly;
  // Lost at a connection's first batch, which carries the options, or at a later one.
  for (const char* at : {"1", "2"}) {
    SCOPED_TRACE(at);
    ErpsimServer server(ErpsimOptions{{"--drop-at-batch", at}});
    db::Session sql;
    open_erp(sql, server);
    if (std::string(at) == "2") {
      EXPECT_EQ(select_int(sql, "select 1"), 1);
    }
    EXPECT_EQ(select_int(sql, "select 42"), 42);
    const auto batches = batches_received(server);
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
  open_erp(sql, server);
  try {
    select_int(sql, "select 1");
    ADD_FAILURE() << "no error";
  } catch (const db::SessionOpenError& e) {
    EXPECT_EQ(e.kind(), db::ErrorKind::ConnectionLost);
  }
  EXPECT_FALSE(sql.is_open());
  EXPECT_EQ(batches_received(server).size(), 2u);
}

TEST(LostConnection, AReopenedSessionRepairsItsFirstLoss) {
  // The last connection's repair failed; the session opened anew owes nothing to it.
  if (testsupport::external_server()) GTEST_SKIP() << kErpsimOnly;
  ErpsimServer always(ErpsimOptions{{"--drop-at-batch", "1", "--drop-every"}});
  db::Session sql;
  open_erp(sql, always);
  EXPECT_THROW(select_int(sql, "select 1"), db::SessionOpenError);
  ErpsimServer once(ErpsimOptions{{"--drop-at-batch", "1"}});
  open_erp(sql, once);
  EXPECT_EQ(select_int(sql, "select 42"), 42);
}

TEST(LostConnection, BatchMarkedNeverReexecuteIsNotSentAgain) {
  if (testsupport::external_server()) GTEST_SKIP() << kErpsimOnly;
  ErpsimServer server(ErpsimOptions{{"--drop-at-batch", "2"}});
  db::Session sql;
  open_erp(sql, server);
  EXPECT_EQ(select_int(sql, "select 7"), 7);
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
  const auto batches = batches_received(server);
  ASSERT_EQ(batches.size(), 2u);
  EXPECT_EQ(batches[1].sql, "select 1\r\n");
}


}  // namespace
