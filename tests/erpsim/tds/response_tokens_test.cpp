// The tokens a client receives: DONE, DONEINPROC and DONEPROC per statement, a failed
// statement's flags, a procedure call's status and OUTPUT parameters, transactions with their
// descriptors, the answer to ATTENTION; and the column forms of result sets. Real requests
// through the engine and the responder, read back as tokens off a socket pair.
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "erpsim/engine_recorder.h"
#include "tds/request_responder.h"

namespace erpsim::tds {
namespace {

std::uint16_t u16(const std::vector<std::uint8_t>& b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}

std::uint64_t le(const std::vector<std::uint8_t>& b, std::size_t at, std::size_t n) {
  std::uint64_t v = 0;
  for (std::size_t i = 0; i < n; ++i) v |= static_cast<std::uint64_t>(b[at + i]) << (8 * i);
  return v;
}

// The data of the next message on `fd`.
std::vector<std::uint8_t> read_message(int fd) {
  std::vector<std::uint8_t> data;
  for (bool last = false; !last;) {
    std::uint8_t header[kHeaderSize];
    if (::read(fd, header, kHeaderSize) != static_cast<ssize_t>(kHeaderSize)) break;
    last = (header[1] & kStatusEom) != 0;
    std::size_t left = static_cast<std::size_t>(header[2] << 8 | header[3]) - kHeaderSize;
    while (left > 0) {
      std::uint8_t chunk[4096];
      const ssize_t n = ::read(fd, chunk, std::min(left, sizeof chunk));
      if (n <= 0) return data;
      data.insert(data.end(), chunk, chunk + n);
      left -= static_cast<std::size_t>(n);
    }
  }
  return data;
}

std::string done_text(const std::vector<std::uint8_t>& b, std::size_t i) {
  const std::uint16_t status = u16(b, i + 1);
  std::string flags;
  for (auto [bit, name] : {std::pair{kDoneMore, "more"}, {kDoneError, "error"}, {kDoneCount, "count"}, {kDoneAttn, "attn"}}) {
    if (status & bit) flags += (flags.empty() ? "" : ",") + std::string(name);
  }
  const char* token = b[i] == kTokenDone ? "done" : b[i] == kTokenDoneInProc ? "doneinproc" : "doneproc";
  std::string count = (status & kDoneCount) ? " " + std::to_string(le(b, i + 5, 8)) : "";
  // A count of a SELECT (the command clients tell row counts of queries and assignments by).
  if ((status & kDoneCount) && u16(b, i + 3) == 0xC1) count += " select";
  return std::string(token) + "(" + flags + ")" + count;
}

// ENVCHANGE of a transaction: "begin #3", "commit #3", "rollback #3"; "reset"; "env N" else.
std::string env_text(const std::vector<std::uint8_t>& b, std::size_t i) {
  const std::uint8_t type = b[i + 3];
  if (type == kEnvResetConnectionAck) return "reset";
  if (type < kEnvBeginTransaction || type > kEnvRollbackTransaction) return "env " + std::to_string(type);
  const std::size_t at = type == kEnvBeginTransaction ? i + 5 : i + 6;  // past the empty new value
  const char* name = type == kEnvBeginTransaction ? "begin" : type == kEnvCommitTransaction ? "commit" : "rollback";
  return std::string(name) + " #" + std::to_string(le(b, at, 8));
}

// The message's tokens as "done(more,error,count) 1", "doneinproc(more)", "error 515",
// "status 7", "return 1 @b=42" (an int OUTPUT parameter), "begin #1"; reading stops at a
// result set ("columns") and at any other token ("token N").
std::vector<std::string> tokens(const std::vector<std::uint8_t>& data) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < data.size();) {
    const std::uint8_t token = data[i];
    if (token == kTokenDone || token == kTokenDoneInProc || token == kTokenDoneProc) {
      out.push_back(done_text(data, i));
      i += 13;
    } else if (token == kTokenError || token == kTokenInfo) {
      out.push_back((token == kTokenError ? "error " : "info ") + std::to_string(le(data, i + 3, 4)));
      i += 3 + u16(data, i + 1);
    } else if (token == kTokenEnvChange) {
      out.push_back(env_text(data, i));
      i += 3 + u16(data, i + 1);
    } else if (token == kTokenReturnStatus) {
      out.push_back("status " + std::to_string(static_cast<std::int32_t>(le(data, i + 1, 4))));
      i += 5;
    } else if (token == kTokenReturnValue) {
      const std::size_t name_at = i + 4, name_chars = data[i + 3];
      std::string name;
      for (std::size_t k = 0; k < name_chars; ++k) name += static_cast<char>(data[name_at + 2 * k]);
      std::size_t at = name_at + 2 * name_chars + 1 + 4 + 2;  // status, user type, flags
      if (data[at] != kIntN) return out.push_back("return " + name), out;
      const std::size_t size = data[at + 2];
      out.push_back("return " + std::to_string(u16(data, i + 1)) + " " + name + "=" +
                    (size == 0 ? "NULL" : std::to_string(static_cast<std::int32_t>(le(data, at + 3, size)))));
      i = at + 3 + size;
    } else {
      out.push_back(token == kTokenColMetadata ? "columns" : "token " + std::to_string(token));
      break;
    }
  }
  return out;
}

class ResponseTokens : public ::testing::Test {
 protected:
  ResponseTokens() {
    int fds[2];
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    server_ = Socket(fds[0]);
    client_ = Socket(fds[1]);
    EXPECT_TRUE(engine_.run("CREATE TABLE T_D (ID int NOT NULL)").ok);
  }

  // Answers one request as a connection does: `request` runs it on the session. Gives the
  // tokens of the response's (first) message.
  template <class Request>
  std::vector<std::string> respond(Request&& request, RequestResponder::Kind kind = RequestResponder::Kind::Batch,
                                   std::uint32_t version = kTds74) {
    ByteStream stream(server_);
    PacketWriter out(stream, 4096);
    PacketReader in(stream);
    RequestResponder responder(out, in, version, "ERPSIM", kind);
    responder.finish(request(responder));
    return next_message();
  }
  std::vector<std::string> batch(const std::string& sql, std::uint32_t version = kTds74) {
    return respond([&](ResultSink& sink) { return engine_.session->execute_batch(sql, sink); },
                   RequestResponder::Kind::Batch, version);
  }
  std::vector<std::string> next_message() { return tokens(read_message(client_.fd())); }
  void send_attention() {
    const std::uint8_t packet[kHeaderSize] = {kAttention, kStatusEom, 0, kHeaderSize, 0, 0, 0, 0};
    ASSERT_EQ(::write(client_.fd(), packet, sizeof packet), static_cast<ssize_t>(sizeof packet));
  }

  Socket server_, client_;
  enginetest::Engine engine_;
};

using Tokens = std::vector<std::string>;

// As SQL Server answers: the failed statement's DONE carries the error flag and no count, and
// every DONE but the last says more follows.
TEST_F(ResponseTokens, AFailedStatementTheBatchGoesOnAfter) {
  EXPECT_TRUE(engine_.run("SET XACT_ABORT OFF").ok);
  EXPECT_EQ(batch("INSERT INTO T_D VALUES (1)\nINSERT INTO T_D VALUES (NULL)\nINSERT INTO T_D VALUES (2)"),
            (Tokens{"done(more,count) 1", "error 515", "done(more,error)", "done(count) 1"}));
}

TEST_F(ResponseTokens, AnErrorThatEndsTheBatch) {
  EXPECT_TRUE(engine_.run("SET XACT_ABORT ON").ok);
  EXPECT_EQ(batch("INSERT INTO T_D VALUES (1)\nINSERT INTO T_D VALUES (NULL)\nINSERT INTO T_D VALUES (2)"),
            (Tokens{"done(more,count) 1", "error 515", "done(error)"}));
}

// With NOCOUNT off every statement that runs has its DONE (DONEINPROC in a procedure): an
// assignment with a count of 1 as a SELECT, a condition and an option without one; a DECLARE
// without a value none. With NOCOUNT on, as before. SQL Server 2022 sends an assignment's
// counted DONE as a SELECT's (captured by the maintainers of Microsoft's mssql-rs, and seen by
// tedious and go-mssqldb): clients tell it from a row count of INSERT, UPDATE and DELETE by it.
TEST_F(ResponseTokens, EveryStatementHasItsDoneWhileNocountIsOff) {
  const char* body = "DECLARE @n int DECLARE @i int = 1 SET @i = 2 IF @i = 2 SET @i = 3 SET ANSI_NULLS ON "
                     "SET NOCOUNT ON SET @i = 4 INSERT INTO T_D VALUES (@i)";
  EXPECT_EQ(batch(body), (Tokens{"done(more,count) 1 select", "done(more,count) 1 select", "done(more)",
                                 "done(more,count) 1 select", "done(more)", "done()"}));
  ASSERT_TRUE(engine_.run(std::string("CREATE PROCEDURE p_D AS BEGIN ") + body + " END").ok);
  EXPECT_EQ(batch("SET NOCOUNT OFF EXEC p_D"),
            (Tokens{"done(more)", "doneinproc(more,count) 1 select", "doneinproc(more,count) 1 select",
                    "doneinproc(more)", "doneinproc(more,count) 1 select", "doneinproc(more)", "status 0",
                    "doneproc()"}));
  EXPECT_EQ(batch("SET NOCOUNT OFF INSERT INTO T_D VALUES (5) PRINT 'x' SELECT ID FROM T_D WHERE ID = 5"),
            (Tokens{"done(more)", "done(more,count) 1", "info 0", "done(more)", "columns"}));
}

// RETURNSTATUS, then each OUTPUT parameter numbered by its place in the call, then DONEPROC.
TEST_F(ResponseTokens, ACallEndsWithItsStatusAndOutputsBeforeItsDoneproc) {
  ASSERT_TRUE(engine_.run("CREATE PROCEDURE p_Out @a int, @b int OUTPUT AS BEGIN SET NOCOUNT ON SET @b = 2 * @a RETURN 7 END").ok);
  ColumnInfo int_type;
  int_type.type = SqlType::Int;
  const RpcCall call{"dbo.p_Out", {RpcParameter{"", int_type, std::int64_t{21}}, RpcParameter{"@b", int_type, {}, true}}};
  EXPECT_EQ(respond([&](ResultSink& sink) { return engine_.session->execute_rpc(call, sink); },
                    RequestResponder::Kind::Rpc),
            (Tokens{"status 7", "return 1 @b=42", "doneproc()"}));
  const RpcCall unknown{"p_Missing", {}};
  EXPECT_EQ(respond([&](ResultSink& sink) { return engine_.session->execute_rpc(unknown, sink); },
                    RequestResponder::Kind::Rpc),
            (Tokens{"error 2812", "doneproc(error)"}));
}

// Clients of TDS 7.2 and later learn of each transaction's beginning and end, with the
// descriptor they send back in their requests; older ones do not.
TEST_F(ResponseTokens, TransactionsTellTheirDescriptors) {
  EXPECT_EQ(batch("SET NOCOUNT ON BEGIN TRAN BEGIN TRAN COMMIT COMMIT BEGIN TRAN ROLLBACK"),
            (Tokens{"begin #1", "commit #1", "begin #2", "rollback #2", "done()"}));
  auto request = [&](TransactionRequest r) {
    return respond([&](ResultSink& sink) { return engine_.session->transaction_request(r, sink); });
  };
  using Kind = TransactionRequest::Kind;
  EXPECT_EQ(request({Kind::Begin, "t", false, ""}), (Tokens{"begin #3", "done()"}));
  EXPECT_EQ(request({Kind::Commit, "", true, ""}), (Tokens{"commit #3", "begin #4", "done()"}));
  EXPECT_EQ(request({Kind::Rollback, "", false, ""}), (Tokens{"rollback #4", "done()"}));
  EXPECT_EQ(request({Kind::Commit, "", false, ""}), (Tokens{"error 3902", "done(error)"}));
  EXPECT_EQ(batch("SET NOCOUNT ON BEGIN TRAN COMMIT", 0x71000001), (Tokens{"done()"}));
}

// The reply to a cancelled request ends where it was cut short; the acknowledgement is a
// message of its own, which clients wait for. An open transaction goes under XACT_ABORT.
TEST_F(ResponseTokens, AttentionEndsTheReplyThenAcknowledgesInAMessageOfItsOwn) {
  send_attention();
  EXPECT_EQ(batch("SET NOCOUNT ON SET XACT_ABORT ON BEGIN TRAN INSERT INTO T_D VALUES (1) "
                  "DECLARE @i int = 0 WHILE @i < 100000000 SET @i = @i + 1"),
            (Tokens{"begin #1", "done(more)", "rollback #1", "done()"}));
  EXPECT_EQ(next_message(), (Tokens{"done(attn)"}));
  EXPECT_EQ(engine_.run("SELECT COUNT(*), @@TRANCOUNT FROM T_D").set_text(), "0|0");
}

}  // namespace
}  // namespace erpsim::tds
