#include "text/date_time.h"

#include <gtest/gtest.h>

#include "db/sql_literals.h"

namespace {

using text::DateTime;

DateTime moment(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
  return *text::encode_date_time({y, mo, d, h, mi, s, ms});
}

TEST(FormatDateTime, FormatsAfterRoundingToTheMillisecond) {
  struct Case {
    DateTime value;
    const char* text;
  } cases[] = {
      {moment(2024, 1, 31, 14, 5, 9), "20240131 14:05:09"},
      {moment(2021, 3, 5), "20210305 00:00:00"},
      {moment(2023, 12, 31) + (86399.9996 / 86400), "20240101 00:00:00"},
      {moment(2023, 12, 31, 23, 59, 59, 700), "20231231 23:59:59"},
      {0, "18991230 00:00:00"},
      {moment(1, 1, 1), "00010101 00:00:00"},
      {moment(9999, 12, 31, 23, 59, 59), "99991231 23:59:59"},
      {moment(1899, 12, 29, 6), "18991229 06:00:00"},
      {1e300, "99991231 23:59:59"},  // out of the calendar: its nearest end, never garbage
      {-1e300, "00010101 00:00:00"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(text::format_date_time(c.value), c.text);
    EXPECT_EQ(db::quoted_date_time(c.value), std::string("'") + c.text + "'");
  }
}

TEST(DateTime, ConvertsUnixSecondsBothWays) {
  EXPECT_EQ(text::date_time_from_unix(0), 25569.0);
  EXPECT_EQ(text::format_date_time(text::date_time_from_unix(1700007200)), "20231115 00:13:20");
  for (std::int64_t s : {0LL, 1LL, 86399LL, 1700000000LL, -86400LL, 253402300799LL})
    EXPECT_EQ(text::unix_from_date_time(text::date_time_from_unix(s)), s);
  EXPECT_FALSE(text::encode_date_time({2024, 2, 30}));
  EXPECT_TRUE(text::encode_date_time({2024, 2, 29}));
  EXPECT_FALSE(text::encode_date_time({2023, 2, 29}));
}

TEST(NQuoted, DoublesQuotesOnly) {
  EXPECT_EQ(db::n_quoted("abc"), "N'abc'");
  EXPECT_EQ(db::n_quoted("O'Brien"), "N'O''Brien'");
  EXPECT_EQ(db::n_quoted(""), "N''");
  EXPECT_EQ(db::n_quoted("''"), "N''''''");
  EXPECT_EQ(db::n_quoted("a\r\n\\b ř"), "N'a\r\n\\b ř'");
}

// SQL Server drops a backslash and the LF or CR LF after it from a string constant; a query
// sends a lone CR as CR LF.
TEST(NQuoted, KeepsABackslashBeforeALineBreak) {
  EXPECT_EQ(db::n_quoted("C:\\dir\\\r\nnext"), "N'C:\\dir\\\\\r\n\r\nnext'");
  EXPECT_EQ(db::n_quoted("a\\\nb\\"), "N'a\\\\\r\n\nb\\'");
  EXPECT_EQ(db::n_quoted("\\\\\n"), "N'\\\\\\\r\n\n'");
  EXPECT_EQ(db::n_quoted("a\\\rb"), "N'a\\\\\r\n\rb'");
}

TEST(ParseDateTime, ParsesTheLiteralFormsOrGivesTheDefault) {
  const double kDefault = -7;
  struct Case {
    const char* text;
    text::DateTimeParts parts;  // year 0: the default
  } cases[] = {
      {"20240131", {2024, 1, 31}},
      {"14:05:09", {1899, 12, 30, 14, 5, 9}},
      {"20240131 14:05:09", {2024, 1, 31, 14, 5, 9}},
      {"20240131 14:05:09.250", {2024, 1, 31, 14, 5, 9, 250}},
      {"20240131x14:05:09", {2024, 1, 31, 14, 5, 9}},  // the separator is not examined
      {"20240229", {2024, 2, 29}},
      {"39991231 23:59:59.999", {3999, 12, 31, 23, 59, 59, 999}},
      {"20240230", {0}},
      {"20230229", {0}},
      {"2024-01-31", {0}},
      {"40000101", {0}},
      {"00000101", {0}},
      {"20241301", {0}},
      {"24:00:00", {0}},
      {"20240131 14-05-09", {0}},
      {"2024013a", {0}},
      {"", {0}},
  };
  for (const auto& c : cases) {
    double expected = c.parts.year ? *text::encode_date_time(c.parts) : kDefault;
    EXPECT_DOUBLE_EQ(text::parse_date_time(c.text, kDefault), expected) << c.text;
  }
}

}  // namespace
