#include "text/compare.h"

#include <gtest/gtest.h>

namespace {

TEST(Compare, IgnoresTheCaseOfAsciiLettersOnly) {
  EXPECT_TRUE(text::equal_ignoring_ascii_case("FreeTDS", "freetds"));
  EXPECT_TRUE(text::equal_ignoring_ascii_case("", ""));
  EXPECT_FALSE(text::equal_ignoring_ascii_case("FreeTDS", "FreeTDS "));
  EXPECT_FALSE(text::equal_ignoring_ascii_case("Účet", "účet"));
  EXPECT_FALSE(text::equal_ignoring_ascii_case("[", "{"));  // 0x5B and 0x7B differ by the case bit only
}

}  // namespace
