#include "db/sql_literals.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>

namespace {

using db::DateTime;

DateTime At(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
  return *db::EncodeDateTime({y, mo, d, h, mi, s, ms});
}

TEST(SQLrealToStr, WritesFifteenSignificantDigitsInFixedOrScientificForm) {
  struct Case {
    double value;
    const char* text;
  } cases[] = {
      {0, "0"},
      {-0.0, "0"},
      {1, "1"},
      {-2.5, "-2.5"},
      {1234.5, "1234.5"},
      {100, "100"},
      {0.1 + 0.2, "0.3"},
      {1.0 / 3, "0.333333333333333"},
      {2.0 / 3, "0.666666666666667"},
      {-2.0 / 3, "-0.666666666666667"},
      {0.0001, "0.0001"},
      {0.00001, "1E-5"},
      {0.00012345, "0.00012345"},
      {2.5e-7, "2.5E-7"},
      {123456789012345, "123456789012345"},
      {999999999999999.4, "999999999999999"},
      {999999999999999.9, "1E15"},  // rounding carries into a new digit
      {1e15, "1E15"},
      {123456789012345678.0, "1.23456789012346E17"},
      {-1.5e300, "-1.5E300"},
      {5e-324, "4.94065645841247E-324"},
      {std::numeric_limits<double>::max(), "1.79769313486232E308"},
      {0.000099999999999999999, "0.0001"},
  };
  for (const auto& c : cases) EXPECT_EQ(db::SQLrealToStr(c.value), c.text) << c.text;
}

TEST(SQLrealToStr, GivesTheCorrectlyRoundedFifteenDigitValueForRandomDoubles) {
  // glibc's printf rounds correctly and serves as the reference (under the C locale).
  std::mt19937_64 rng(42);
  std::uniform_real_distribution<double> mantissa(-10.0, 10.0);
  std::uniform_int_distribution<int> exponent(-25, 25);
  for (int i = 0; i < 20000; ++i) {
    double v = mantissa(rng) * std::pow(10.0, exponent(rng));
    char reference[64];
    std::snprintf(reference, sizeof reference, "%.14e", v);
    std::string text = db::SQLrealToStr(v);
    ASSERT_EQ(text.find_first_of(",+e"), std::string::npos) << text;
    EXPECT_EQ(db::SQLStrToReal(text), std::strtod(reference, nullptr)) << text << " vs " << reference;
  }
}

TEST(SQLrealToStr, IgnoresTheLocale) {
  if (!std::setlocale(LC_ALL, "cs_CZ.UTF-8")) GTEST_SKIP() << "locale cs_CZ.UTF-8 not installed";
  std::string text = db::SQLrealToStr(1234567.25);
  std::setlocale(LC_ALL, "C");
  EXPECT_EQ(text, "1234567.25");
}

TEST(SQLStrToReal, ParsesDecimalTextWithCommaOrPoint) {
  struct Case {
    const char* text;
    double value;
  } cases[] = {
      {"1,5", 1.5}, {"1.5", 1.5}, {"-0,25", -0.25}, {" 2,5 ", 2.5}, {"10", 10},  {"1e3", 1000},
      {"+7", 7},    {".5", 0.5},  {"5.", 5},        {"2E-2", 0.02}, {"1e+2", 100}, {"1e-400", 0},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(db::SQLStrToReal(c.text), c.value) << c.text;
}

TEST(SQLStrToReal, RefusesTextThatIsNotANumber) {
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"1,5,6", "'1.5,6' is not a valid floating point value"},
      {"1.234,5", "'1.234.5' is not a valid floating point value"},
      {"1 000,5", "'1 000.5' is not a valid floating point value"},
      {"", "'' is not a valid floating point value"},
      {"abc", "'abc' is not a valid floating point value"},
      {"1e400", "'1e400' is not a valid floating point value"},
      {"inf", "'inf' is not a valid floating point value"},
      {"nan", "'nan' is not a valid floating point value"},
      {"0x10", "'0x10' is not a valid floating point value"},
      {".", "'.' is not a valid floating point value"},
      {"1e", "'1e' is not a valid floating point value"},
      {"--1", "'--1' is not a valid floating point value"},
      {"\t1", "'\t1' is not a valid floating point value"},
  };
  for (const auto& c : cases) {
    try {
      db::SQLStrToReal(c.text);
      ADD_FAILURE() << "accepted " << c.text;
    } catch (const db::EConvertError& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
}

TEST(SQLDateTimeToStr, FormatsAfterRoundingToTheMillisecond) {
  struct Case {
    DateTime value;
    const char* text;
  } cases[] = {
      {At(2024, 1, 31, 14, 5, 9), "20240131 14:05:09"},
      {At(2021, 3, 5), "20210305 00:00:00"},
      {At(2023, 12, 31) + (86399.9996 / 86400), "20240101 00:00:00"},
      {At(2023, 12, 31, 23, 59, 59, 700), "20231231 23:59:59"},
      {0, "18991230 00:00:00"},
      {At(1, 1, 1), "00010101 00:00:00"},
      {At(9999, 12, 31, 23, 59, 59), "99991231 23:59:59"},
      {At(1899, 12, 29, 6), "18991229 06:00:00"},
      {1e300, "99991231 23:59:59"},  // out of the calendar: its nearest end, never garbage
      {-1e300, "00010101 00:00:00"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(db::SQLDateTimeToStr(c.value), c.text);
    EXPECT_EQ(db::SQLDateTimeToQStr(c.value), std::string("'") + c.text + "'");
  }
}

TEST(DateTime, ConvertsUnixSecondsBothWays) {
  EXPECT_EQ(db::UnixToDateTime(0), 25569.0);
  EXPECT_EQ(db::SQLDateTimeToStr(db::UnixToDateTime(1700007200)), "20231115 00:13:20");
  for (std::int64_t s : {0LL, 1LL, 86399LL, 1700000000LL, -86400LL, 253402300799LL})
    EXPECT_EQ(db::DateTimeToUnix(db::UnixToDateTime(s)), s);
  EXPECT_FALSE(db::EncodeDateTime({2024, 2, 30}));
  EXPECT_TRUE(db::EncodeDateTime({2024, 2, 29}));
  EXPECT_FALSE(db::EncodeDateTime({2023, 2, 29}));
}

TEST(NQuotedStr, DoublesQuotesOnly) {
  EXPECT_EQ(db::NQuotedStr("abc"), "N'abc'");
  EXPECT_EQ(db::NQuotedStr("O'Brien"), "N'O''Brien'");
  EXPECT_EQ(db::NQuotedStr(""), "N''");
  EXPECT_EQ(db::NQuotedStr("''"), "N''''''");
  EXPECT_EQ(db::NQuotedStr("a\r\n\\b ř"), "N'a\r\n\\b ř'");
}

TEST(VarIsNullOrEmpty, IsTrueOnlyForNullAndUnassigned) {
  EXPECT_TRUE(db::VarIsNullOrEmpty(db::Variant{}));
  EXPECT_TRUE(db::VarIsNullOrEmpty(db::Variant{db::SqlNull{}}));
  EXPECT_FALSE(db::VarIsNullOrEmpty(db::Variant{std::string()}));
  EXPECT_FALSE(db::VarIsNullOrEmpty(db::Variant{std::int64_t{0}}));
  EXPECT_FALSE(db::VarIsNullOrEmpty(db::Variant{0.0}));
  EXPECT_TRUE(db::VarIsNullOrEmpty(std::optional<std::string>{}));
  EXPECT_FALSE(db::VarIsNullOrEmpty(std::optional<std::string>{""}));
  EXPECT_EQ(db::XXX(true, "a", "b"), "a");
  EXPECT_EQ(db::XXX(false, "a", "b"), "b");
}

}  // namespace
