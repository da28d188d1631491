#include "main/run_log.h"

#include <gtest/gtest.h>

#include "text/unicode.h"

namespace {

TEST(RunLogLine, StartsWithTheUtcTimeToTheMillisecond) {
  app::RunRecord r;
  r.started = std::chrono::system_clock::time_point(std::chrono::milliseconds(1700000000123));
  EXPECT_TRUE(app::run_log_line(r).starts_with("2023-11-14T22:13:20.123Z pid=0 ")) << app::run_log_line(r);
  r.started = std::chrono::system_clock::time_point(std::chrono::milliseconds(951782400000));  // a leap day
  EXPECT_TRUE(app::run_log_line(r).starts_with("2000-02-29T00:00:00.000Z ")) << app::run_log_line(r);
}

TEST(RunLogLine, FreeTextsAreQuotedOnOneLine) {
  app::RunRecord r;
  r.action = "clients";
  r.driver = "FreeTDS (libtdsodbc.so)";
  r.connection_failure = {"42000/4060: Cannot open database \"X\"\r\nrequested", "08001/0: Unable"};
  r.result_lines = {"ERROR;24;Chybný název databáze v Quelvo.ini"};
  const std::string line = app::run_log_line(r);
  EXPECT_NE(line.find(" driver=\"FreeTDS (libtdsodbc.so)\" driver-said=\"42000/4060: Cannot open database \\\"X\\\"  "
                      "requested; 08001/0: Unable\" ERROR;24;"),
            std::string::npos)
      << line;
}

// However long a message, the line stays within its bound, cut before a whole character
// and marked.
TEST(RunLogLine, LongLinesAreCutWithAMark) {
  app::RunRecord r;
  std::string message;
  for (int i = 0; i < 3000; ++i) message += "ř";
  r.result_lines = {"ERROR;999;" + message};
  const std::string line = app::run_log_line(r);
  EXPECT_LE(line.size(), app::kMaxRunLogLineBytes);
  EXPECT_GT(line.size(), app::kMaxRunLogLineBytes - 8);
  EXPECT_TRUE(line.ends_with(app::kRunLogCutMark)) << line.substr(line.size() - 20);
  EXPECT_TRUE(text::is_valid_utf8(line));
  r.result_lines = {"ERROR;999;short"};
  EXPECT_FALSE(app::run_log_line(r).ends_with(app::kRunLogCutMark));
}

}  // namespace
