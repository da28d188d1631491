#include "extras/editable_ini_file.h"

#include <gtest/gtest.h>

#include "platform/platform_error.h"
#include "support/process.h"

namespace {

using Lines = extras::EditableIniFile::Lines;

Lines lines_of(const extras::EditableIniFile& ini) {
  Lines lines;
  ini.get_lines(lines);
  return lines;
}

TEST(EditableIniFile, ReadStringFindsTheFirstEntryInAnyLetterCase) {
  extras::EditableIniFile ini("[S]\r\nA=x\r\nB\r\n Key = value \r[ nastaveni ]\r\na=b=c\r\n");
  EXPECT_EQ(ini.read_string("S", "A", "d"), "x");
  EXPECT_EQ(ini.read_string("S", "B", "d"), "d");
  EXPECT_EQ(ini.read_string("s", "key", "d"), " value ");
  EXPECT_EQ(ini.read_string("NASTAVENI", "A", "d"), "b=c");
  EXPECT_EQ(ini.read_string("Missing", "A", "d"), "d");
  EXPECT_FALSE(ini.changed());
}

TEST(EditableIniFile, LoneLineFeedInsideAValueReadsBackAsALineBreak) {
  extras::EditableIniFile ini("[S]\r\nK=x\ny\r\n");
  EXPECT_EQ(ini.read_string("S", "K", ""), "x\r\ny");
}

TEST(EditableIniFile, WriteStringEscapesSoThatEveryValueReadsBack) {
  struct Case {
    const char* value;
    const char* stored;
  } cases[] = {
      {"a\\b", "K=a\\\\b"},
      {"x\r\ny", "K=x \\ny"},
      {"x\ry", "K=x \\ny"},
      {" \\n", "K= \\\\n"},  // a literal backslash-n is not mistaken for a line break
      {"", "K="},
  };
  for (const auto& c : cases) {
    extras::EditableIniFile ini;
    ini.write_string("S", "K", c.value);
    EXPECT_EQ(lines_of(ini), (Lines{"[S]", c.stored, ""})) << c.value;
    std::string expected = c.value;
    if (expected == "x\ry") expected = "x\r\ny";
    EXPECT_EQ(ini.read_string("S", "K", "d"), expected);
    EXPECT_TRUE(ini.changed());
  }
}

TEST(EditableIniFile, DuplicateNamesUseTheFirstForLookupAndListAll) {
  extras::EditableIniFile ini("[S]\r\nK=1\r\nk=2\r\n[s]\r\nK=3\r\n");
  EXPECT_EQ(ini.read_string("S", "K", ""), "1");
  ini.write_string("S", "K", "9");
  ini.write_string("T", "New", "v");
  EXPECT_EQ(lines_of(ini), (Lines{"[S]", "K=9", "k=2", "", "[s]", "K=3", "", "[T]", "New=v", ""}));
  EXPECT_EQ(ini.text(), "[S]\r\nK=9\r\nk=2\r\n\r\n[s]\r\nK=3\r\n\r\n[T]\r\nNew=v\r\n\r\n");
}

TEST(EditableIniFile, SectionAndKeyMaintenance) {
  extras::EditableIniFile ini("[ab]\r\nK=1\r\nL\r\nM=2\r\n[abc]\r\nX=1\r\n[b]\r\nY=1\r\n[AB2]\r\nZ=1\r\n");
  Lines list{"stale"};
  ini.read_section("AB", list);
  EXPECT_EQ(list, (Lines{"K", "", "M"}));
  ini.read_section_values("ab", list);
  EXPECT_EQ(list, (Lines{"K=1", "L", "M=2"}));
  ini.read_sections(list);
  EXPECT_EQ(list, (Lines{"ab", "abc", "b", "AB2"}));
  EXPECT_TRUE(ini.value_exists("ab", "m"));
  EXPECT_FALSE(ini.value_exists("ab", "L"));

  ini.delete_key("ab", "k");
  ini.read_section_values("ab", list);
  EXPECT_EQ(list, (Lines{"L", "M=2"}));
  ini.write_section_values("b", {"P=1", "Q"});
  ini.read_section_values("b", list);
  EXPECT_EQ(list, (Lines{"P=1", "Q"}));

  // Prefix tests are case-sensitive: AB2 does not begin with "ab".
  extras::EditableIniFile kept = ini;
  kept.erase_sections("ab", true);
  kept.read_sections(list);
  EXPECT_EQ(list, (Lines{"b", "AB2"}));
  ini.erase_sections("ab", false);
  ini.read_sections(list);
  EXPECT_EQ(list, (Lines{"ab", "abc"}));
  ini.erase_section("AB");
  ini.read_sections(list);
  EXPECT_EQ(list, (Lines{"abc"}));
  ini.erase_sections("", true);
  EXPECT_TRUE(lines_of(ini).empty());
}

TEST(EditableIniFile, TypedValues) {
  extras::EditableIniFile ini;
  auto when = *text::encode_date_time({2024, 1, 31, 14, 5, 9});
  ini.write_date_time("S", "DT", when);
  ini.write_date("S", "D", when);
  ini.write_time("S", "T", when);
  ini.write_float("S", "F", 12.5);
  ini.write_integer("S", "I", -42);
  ini.write_bool("S", "B", true);
  EXPECT_EQ(lines_of(ini), (Lines{"[S]", "DT=20240131 14:05:09", "D=20240131", "T=14:05:09", "F=12.5", "I=-42", "B=1", ""}));
  EXPECT_DOUBLE_EQ(ini.read_date_time("S", "DT", 0), when);
  EXPECT_DOUBLE_EQ(ini.read_date("S", "DT", 0), 45322);
  EXPECT_NEAR(ini.read_time("S", "DT", 0), (14 * 3600 + 5 * 60 + 9) / 86400.0, 1e-9);
  EXPECT_DOUBLE_EQ(ini.read_date_time("S", "Missing", 7), 7);
  EXPECT_DOUBLE_EQ(ini.read_float("S", "F", 0), 12.5);
  EXPECT_DOUBLE_EQ(ini.read_float("S", "DT", 3), 3);
  EXPECT_EQ(ini.read_integer("S", "I", 0), -42);
  EXPECT_EQ(ini.read_integer("S", "F", 5), 5);
  EXPECT_TRUE(ini.read_bool("S", "B", false));
  EXPECT_FALSE(ini.read_bool("S", "Missing", false));
}

TEST(EditableIniFile, BinaryValuesAndSubSections) {
  extras::EditableIniFile ini("[a\\x]\r\nK=1\r\n[A\\x\\y]\r\nK=1\r\n[a\\z]\r\n[ab]\r\nK=1\r\n[S]\r\nBad=0A0G11\r\n");
  ini.write_bytes("S", "B", std::string("\0\x7F\xFF", 3));
  EXPECT_EQ(ini.read_string("S", "B", ""), "007FFF");
  EXPECT_EQ(ini.read_bytes("S", "B"), std::string("\0\x7F\xFF", 3));
  EXPECT_EQ(ini.read_bytes("S", "Bad"), "\x0A");
  Lines list{"stale"};
  ini.read_sub_sections("a", list);
  EXPECT_EQ(list, (Lines{"x", "z"}));
  ini.read_sub_sections("a", list, true);
  EXPECT_EQ(list, (Lines{"x", "x\\y", "z"}));
  ini.read_sub_sections("", list);
  EXPECT_EQ(list, (Lines{"a", "ab", "S"}));
}

TEST(EditableIniFile, SavesAndLoadsFilesInEachEncoding) {
  testsupport::TempDir dir;
  extras::EditableIniFile ini;
  ini.write_string("Nastavení", "Řada", "žluťoučký kůň");
  for (const std::string enc : {"UTF-8", "UTF-16LE", "UTF-16BE", ""}) {
    ini.save_to_file(dir / "x.ini", enc);
    extras::EditableIniFile back("[Old]\r\nA=1\r\n");
    back.load_from_file(dir / "x.ini");
    EXPECT_EQ(back.text(), ini.text()) << enc;
  }
  EXPECT_THROW(ini.save_to_file(dir / "no" / "such" / "folder.ini"), platform::FileError);
}

TEST(ParseFloatSetting, TrimsUsesTheDefaultAndTakesOneComma) {
  struct Case {
    const char* text;
    const char* def;
    bool ok;
    double value;
  } cases[] = {
      {" 12,5 ", "", true, 12.5}, {"1,234,5", "", false, 0}, {"", "3", true, 3},  {"\t-1e2\r\n", "", true, -100},
      {"", "", false, 0},         {"abc", "3", false, 0},    {"1.5", "", true, 1.5}, {"1 5", "", false, 0},
  };
  for (const auto& c : cases) {
    double n = -1;
    EXPECT_EQ(extras::parse_float_setting(c.text, n, c.def), c.ok) << c.text;
    if (c.ok) {
      EXPECT_DOUBLE_EQ(n, c.value) << c.text;
    }
  }
}

}  // namespace
