#include <gtest/gtest.h>

#include "db/proc_call.h"

namespace {

TEST(ProcLiteral, EveryTagAndVariantType) {
  const db::DateTime stamp = *db::EncodeDateTime({2024, 1, 31, 14, 5, 9, 123});
  struct Case {
    ProcValue value;
    const char* literal;
  };
  const Case cases[] = {
      {std::int32_t{-17}, "-17"},
      {std::int64_t{9007199254740993}, "9007199254740993"},
      {true, "1"},
      {false, "0"},
      {12.5L, "12.5"},
      {1.0L / 3, "0.333333333333333"},
      {std::string("O'Brien"), "N'O''Brien'"},
      {std::string("a\r\nGO\r\nb"), "N'a\r\nGO\r\nb'"},
      {ProcVariant{}, "NULL"},
      {ProcVariant{db::SqlNull{}}, "NULL"},
      {ProcVariant{std::int64_t{-5}}, "-5"},
      {ProcVariant{std::uint64_t{18446744073709551615u}}, "N'18446744073709551615'"},
      {ProcVariant{0.00001}, "1E-5"},
      {ProcVariant{true}, "1"},
      {ProcVariant{VariantDateTime{stamp}}, "'20240131 14:05:09.123'"},
      {ProcVariant{std::string("x'y")}, "N'x''y'"},
  };
  for (const Case& c : cases) EXPECT_EQ(ProcLiteral(c.value), c.literal);
}

TEST(ProcStatement, NamesByPositionBlankNamesAndNoValues) {
  EXPECT_EQ(ProcStatement("hp_VypCenOZPolozek_IDDokladu", {"@IDDoklad", "@AktualizaceSlev"},
                          {std::int32_t{17}, true}, true),
            "EXEC @ret=hp_VypCenOZPolozek_IDDokladu @IDDoklad=17, @AktualizaceSlev=1");
  // More values than names: the rest are positional; a blank name gives no prefix.
  EXPECT_EQ(ProcStatement("p", {" @A\t", "  "}, {std::int32_t{1}, std::int32_t{2}, ProcVariant{db::SqlNull{}}}, false),
            "EXEC p @A=1, 2, NULL");
  // Names beyond the values are ignored; with no values the blank after the name stays.
  EXPECT_EQ(ProcStatement("p", {"@A", "@B"}, {}, true), "EXEC @ret=p ");
  EXPECT_EQ(ProcStatement("p", {"@Par"}, {ProcVariant{}}, true), "EXEC @ret=p @Par=NULL");
}

}  // namespace
