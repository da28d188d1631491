#include <gtest/gtest.h>

#include "extras/proc_call.h"

// GCC 12 with the sanitizers sees a nested variant's copy as "maybe uninitialized".
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

namespace {

TEST(ProcLiteral, EveryTag) {
  EXPECT_EQ(extras::proc_literal(std::int32_t{-17}), "-17");
  EXPECT_EQ(extras::proc_literal(std::int64_t{9007199254740993}), "9007199254740993");
  EXPECT_EQ(extras::proc_literal(true), "1");
  EXPECT_EQ(extras::proc_literal(false), "0");
  EXPECT_EQ(extras::proc_literal(12.5L), "12.5");
  EXPECT_EQ(extras::proc_literal(1.0L / 3), "0.333333333333333");
  EXPECT_EQ(extras::proc_literal(std::string("O'Brien")), "N'O''Brien'");
  EXPECT_EQ(extras::proc_literal(std::string("a\r\nGO\r\nb")), "N'a\r\nGO\r\nb'");
}

TEST(ProcLiteral, EveryVariantType) {
  const text::DateTime stamp = *text::encode_date_time({2024, 1, 31, 14, 5, 9, 123});
  const std::vector<std::pair<extras::ProcVariant, std::string>> cases = {
      {extras::ProcVariant{}, "NULL"},
      {extras::SqlNull{}, "NULL"},
      {std::int64_t{-5}, "-5"},
      {std::uint64_t{18446744073709551615u}, "N'18446744073709551615'"},
      {0.00001, "1E-5"},
      {true, "1"},
      {extras::VariantDateTime{stamp}, "'20240131 14:05:09.123'"},
      {std::string("x'y"), "N'x''y'"},
  };
  for (const auto& [value, literal] : cases) EXPECT_EQ(extras::proc_literal(value), literal);
}

TEST(ProcStatement, NamesByPositionBlankNamesAndNoValues) {
  EXPECT_EQ(extras::proc_statement("hp_VypCenOZPolozek_IDDokladu", {"@IDDoklad", "@AktualizaceSlev"},
                          {std::int32_t{17}, true}, true),
            "EXEC @ret=hp_VypCenOZPolozek_IDDokladu @IDDoklad=17, @AktualizaceSlev=1");
  // More values than names: the rest are positional; a blank name gives no prefix.
  EXPECT_EQ(extras::proc_statement("p", {" @A\t", "  "}, {std::int32_t{1}, std::int32_t{2}, extras::ProcVariant{extras::SqlNull{}}}, false),
            "EXEC p @A=1, 2, NULL");
  // Names beyond the values are ignored; with no values the blank after the name stays.
  EXPECT_EQ(extras::proc_statement("p", {"@A", "@B"}, {}, true), "EXEC @ret=p ");
  EXPECT_EQ(extras::proc_statement("p", {"@Par"}, {extras::ProcVariant{}}, true), "EXEC @ret=p @Par=NULL");
}

}  // namespace
