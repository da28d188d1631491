#include "text/line_text.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace {

TEST(LineSafe, ReplacesOnlyLineBreaksAndSemicolons) {
  EXPECT_EQ(text::line_safe("a;b\r\nc\rd\ne"), "a,b, c,d e");
  EXPECT_EQ(text::line_safe("\"q\"\tř"), "\"q\"\tř");
  EXPECT_EQ(text::line_safe(""), "");
}

// Text is scanned eight bytes at a time: a byte to replace is found at every position of
// such a group and of the rest, and bytes that merely differ from it by one bit stay.
TEST(LineSafe, FindsTheBytesToReplaceAtEveryPosition) {
  const std::string plain = "Ž:<\x0b\x0c\x8a\xbb\x8dxyzabcdefghij";  // neighbours of ";", LF and CR; UTF-8
  const std::pair<char, char> replaced[] = {{';', ','}, {'\r', ','}, {'\n', ' '}};
  for (const auto& [from, to] : replaced) {
    for (std::size_t at = 0; at < plain.size(); ++at) {
      std::string value = plain, expected = plain;
      value[at] = from;
      expected[at] = to;
      EXPECT_EQ(text::line_safe(value), expected) << at;
    }
  }
  EXPECT_EQ(text::line_safe(plain), plain);
}

TEST(Trim, DropsBlanksAndControlCharactersAtBothEndsOnly) {
  EXPECT_EQ(text::trim(" \t a b \r\n"), "a b");
  EXPECT_EQ(text::trim("\x01\x1f"), "");
  EXPECT_EQ(text::trim("ř"), "ř");
  EXPECT_EQ(text::trim(""), "");
}

TEST(ReplaceAll, ReplacesLeftToRightWithoutOverlapOrRescan) {
  EXPECT_EQ(text::replace_all("aaa", "aa", "b"), "ba");
  EXPECT_EQ(text::replace_all("abab", "ab", "abab"), "abababab");
  EXPECT_EQ(text::replace_all("abc", "", "x"), "abc");
  EXPECT_EQ(text::replace_all("", "a", "x"), "");
  EXPECT_EQ(text::replace_all("xax", "a", ""), "xx");
}

}  // namespace

namespace {

// A text as the server receives it: the lines as split at CR LF, CR or LF, each ended by CR
// LF; a text already so is recognised, and only such a text.
TEST(CrlfLines, EndsEveryLineWithCrLf) {
  const std::pair<const char*, const char*> cases[] = {
      {"", ""},           {"a", "a\r\n"},           {"a\r\n", "a\r\n"},        {"a\n", "a\r\n"},
      {"a\r", "a\r\n"},   {"\r\nA\rB ", "\r\nA\r\nB \r\n"}, {"a\r\n\r\nb", "a\r\n\r\nb\r\n"},
      {"a\n\rb", "a\r\n\r\nb\r\n"}, {"\r\r\n\n", "\r\n\r\n\r\n"}, {"a\r\nb\nc\r\n", "a\r\nb\r\nc\r\n"},
  };
  for (const auto& [text, lines] : cases) {
    EXPECT_EQ(text::crlf_lines(text), lines) << text;
    EXPECT_EQ(text::is_crlf_lines(text), std::string(text) == lines) << text;
    EXPECT_TRUE(text::is_crlf_lines(lines)) << text;
  }
}

}  // namespace
