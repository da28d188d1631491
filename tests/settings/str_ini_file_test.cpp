#include "settings/str_ini_file.h"

#include <gtest/gtest.h>

#include "db/sql_literals.h"
#include "platform/platform_error.h"
#include "support/process.h"

namespace {

using Strings = TStrIniFile::Strings;

Strings Lines(const TStrIniFile& ini) {
  Strings lines;
  ini.GetStrings(lines);
  return lines;
}

TEST(TStrIniFile, ParsesSectionsEntriesCommentsAndBlankLines) {
  TStrIniFile ini(
      "before=x\r\n"
      "[S]\r\n"
      "A=x\r\n"
      "B\r\n"
      "  ; comment\r\n"
      "\t\r\n"
      "#x\n\r\n"  // a lone LF inside a line stays in the entry, escaped
      " Key = value \r"
      "[ nastaveni ]\r\n"
      "a=b=c\r\n"
      "[Empty]\r\n");
  EXPECT_EQ(Lines(ini), (Strings{"[S]", "A=x", "B", "#x \\n", "Key= value ", "", "[nastaveni]", "a=b=c", "", "[Empty]", ""}));
  EXPECT_EQ(ini.ReadString("S", "A", "d"), "x");
  EXPECT_EQ(ini.ReadString("S", "B", "d"), "d");
  EXPECT_EQ(ini.ReadString("s", "key", "d"), " value ");
  EXPECT_EQ(ini.ReadString("NASTAVENI", "A", "d"), "b=c");
  EXPECT_EQ(ini.ReadString("Missing", "A", "d"), "d");
  EXPECT_TRUE(ini.SectionExists("S"));
  EXPECT_FALSE(ini.SectionExists("Empty"));
  EXPECT_FALSE(ini.SectionExists("Missing"));
  EXPECT_FALSE(ini.BylaZmenaDat());
}

TEST(TStrIniFile, LoneLineFeedInsideAValueReadsBackAsALineBreak) {
  TStrIniFile ini("[S]\r\nK=x\ny\r\n");
  EXPECT_EQ(ini.ReadString("S", "K", ""), "x\r\ny");
}

TEST(TStrIniFile, WriteStringEscapesSoThatEveryValueReadsBack) {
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
    TStrIniFile ini;
    ini.WriteString("S", "K", c.value);
    EXPECT_EQ(Lines(ini), (Strings{"[S]", c.stored, ""})) << c.value;
    std::string expected = c.value;
    if (expected == "x\ry") expected = "x\r\ny";
    EXPECT_EQ(ini.ReadString("S", "K", "d"), expected);
    EXPECT_TRUE(ini.BylaZmenaDat());
  }
}

TEST(TStrIniFile, DuplicateNamesUseTheFirstForLookupAndListAll) {
  TStrIniFile ini("[S]\r\nK=1\r\nk=2\r\n[s]\r\nK=3\r\n");
  EXPECT_EQ(ini.ReadString("S", "K", ""), "1");
  ini.WriteString("S", "K", "9");
  ini.WriteString("T", "New", "v");
  EXPECT_EQ(Lines(ini), (Strings{"[S]", "K=9", "k=2", "", "[s]", "K=3", "", "[T]", "New=v", ""}));
  EXPECT_EQ(ini.GetString(), "[S]\r\nK=9\r\nk=2\r\n\r\n[s]\r\nK=3\r\n\r\n[T]\r\nNew=v\r\n\r\n");
}

TEST(TStrIniFile, SectionAndKeyMaintenance) {
  TStrIniFile ini("[ab]\r\nK=1\r\nL\r\nM=2\r\n[abc]\r\nX=1\r\n[b]\r\nY=1\r\n[AB2]\r\nZ=1\r\n");
  Strings list{"stale"};
  ini.ReadSection("AB", list);
  EXPECT_EQ(list, (Strings{"K", "", "M"}));
  ini.ReadSectionValues("ab", list);
  EXPECT_EQ(list, (Strings{"K=1", "L", "M=2"}));
  ini.ReadSections(list);
  EXPECT_EQ(list, (Strings{"ab", "abc", "b", "AB2"}));
  EXPECT_TRUE(ini.ValueExists("ab", "m"));
  EXPECT_FALSE(ini.ValueExists("ab", "L"));

  ini.DeleteKey("ab", "k");
  ini.ReadSectionValues("ab", list);
  EXPECT_EQ(list, (Strings{"L", "M=2"}));
  ini.WriteSectionValues("b", {"P=1", "Q"});
  ini.ReadSectionValues("b", list);
  EXPECT_EQ(list, (Strings{"P=1", "Q"}));

  // Prefix tests are case-sensitive: AB2 does not begin with "ab".
  TStrIniFile kept = ini;
  kept.EraseSections("ab", true);
  kept.ReadSections(list);
  EXPECT_EQ(list, (Strings{"b", "AB2"}));
  ini.EraseSections("ab", false);
  ini.ReadSections(list);
  EXPECT_EQ(list, (Strings{"ab", "abc"}));
  ini.EraseSection("AB");
  ini.ReadSections(list);
  EXPECT_EQ(list, (Strings{"abc"}));
  ini.EraseSections("", true);
  EXPECT_TRUE(Lines(ini).empty());
}

TEST(TStrIniFile, TypedValues) {
  TStrIniFile ini;
  auto when = *db::EncodeDateTime({2024, 1, 31, 14, 5, 9});
  ini.WriteDateTime("S", "DT", when);
  ini.WriteDate("S", "D", when);
  ini.WriteTime("S", "T", when);
  ini.WriteFloat("S", "F", 12.5);
  ini.WriteInteger("S", "I", -42);
  ini.WriteBool("S", "B", true);
  EXPECT_EQ(Lines(ini), (Strings{"[S]", "DT=20240131 14:05:09", "D=20240131", "T=14:05:09", "F=12.5", "I=-42", "B=1", ""}));
  EXPECT_DOUBLE_EQ(ini.ReadDateTime("S", "DT", 0), when);
  EXPECT_DOUBLE_EQ(ini.ReadDate("S", "DT", 0), 45322);
  EXPECT_NEAR(ini.ReadTime("S", "DT", 0), (14 * 3600 + 5 * 60 + 9) / 86400.0, 1e-9);
  EXPECT_DOUBLE_EQ(ini.ReadDateTime("S", "Missing", 7), 7);
  EXPECT_DOUBLE_EQ(ini.ReadFloat("S", "F", 0), 12.5);
  EXPECT_DOUBLE_EQ(ini.ReadFloat("S", "DT", 3), 3);
  EXPECT_EQ(ini.ReadInteger("S", "I", 0), -42);
  EXPECT_EQ(ini.ReadInteger("S", "F", 5), 5);
  EXPECT_TRUE(ini.ReadBool("S", "B", false));
  EXPECT_FALSE(ini.ReadBool("S", "Missing", false));
}

TEST(TStrIniFile, BinaryValuesAndSubSections) {
  TStrIniFile ini("[a\\x]\r\nK=1\r\n[A\\x\\y]\r\nK=1\r\n[a\\z]\r\n[ab]\r\nK=1\r\n[S]\r\nBad=0A0G11\r\n");
  ini.WriteBinaryStream("S", "B", std::string("\0\x7F\xFF", 3));
  EXPECT_EQ(ini.ReadString("S", "B", ""), "007FFF");
  EXPECT_EQ(ini.ReadBinaryStream("S", "B"), std::string("\0\x7F\xFF", 3));
  EXPECT_EQ(ini.ReadBinaryStream("S", "Bad"), "\x0A");
  Strings list{"stale"};
  ini.ReadSubSections("a", list);
  EXPECT_EQ(list, (Strings{"x", "z"}));
  ini.ReadSubSections("a", list, true);
  EXPECT_EQ(list, (Strings{"x", "x\\y", "z"}));
  ini.ReadSubSections("", list);
  EXPECT_EQ(list, (Strings{"a", "ab", "S"}));
}

TEST(TStrIniFile, SavesAndLoadsFilesInEachEncoding) {
  testsupport::TempDir dir;
  TStrIniFile ini;
  ini.WriteString("Nastavení", "Řada", "žluťoučký kůň");
  for (const std::string enc : {"UTF-8", "UTF-16LE", "UTF-16BE", ""}) {
    ini.SaveToFile(dir / "x.ini", enc);
    TStrIniFile back("[Old]\r\nA=1\r\n");
    back.LoadFromFile(dir / "x.ini");
    EXPECT_EQ(back.GetString(), ini.GetString()) << enc;
  }
}

TEST(TStrIniFile, FailedLoadKeepsTheContent) {
  testsupport::TempDir dir;
  TStrIniFile ini("[S]\r\nA=1\r\n");
  EXPECT_THROW(ini.LoadFromFile(dir / "missing.ini"), platform::EFileError);
  EXPECT_EQ(ini.ReadString("S", "A", ""), "1");
  EXPECT_THROW(ini.SaveToFile(dir / "no" / "such" / "folder.ini"), platform::EFileError);
}

TEST(SQLStrToDateTime, ParsesTheLiteralFormsOrGivesTheDefault) {
  const double kDefault = -7;
  struct Case {
    const char* text;
    db::DateTimeParts parts;  // year 0: the default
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
    double expected = c.parts.year ? *db::EncodeDateTime(c.parts) : kDefault;
    EXPECT_DOUBLE_EQ(SQLStrToDateTime(c.text, kDefault), expected) << c.text;
  }
}

TEST(StringIsNum, TrimsUsesTheDefaultAndTakesOneComma) {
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
    EXPECT_EQ(StringIsNum(c.text, n, c.def), c.ok) << c.text;
    if (c.ok) {
      EXPECT_DOUBLE_EQ(n, c.value) << c.text;
    }
  }
}

TEST(FastStringReplace, ReplacesLeftToRightWithoutOverlapOrRescan) {
  EXPECT_EQ(FastStringReplace("aaa", "aa", "b"), "ba");
  EXPECT_EQ(FastStringReplace("abab", "ab", "abab"), "abababab");
  EXPECT_EQ(FastStringReplace("abc", "", "x"), "abc");
  EXPECT_EQ(FastStringReplace("", "a", "x"), "");
  EXPECT_EQ(FastStringReplace("xax", "a", ""), "xx");
}

TEST(KorekceOdradkovani, EscapesOnlyLineFeedsWithoutCarriageReturn) {
  EXPECT_EQ(KorekceOdradkovani("\na\r\nb\nc\r"), " \\na\r\nb \\nc\r");
  EXPECT_EQ(KorekceOdradkovani(""), "");
}

}  // namespace
