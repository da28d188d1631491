#include "settings/ini_file.h"

#include <gtest/gtest.h>

#include "platform/platform_error.h"
#include "support/process.h"

namespace {

using Lines = settings::IniFile::Lines;

Lines lines_of(const settings::IniFile& ini) {
  Lines lines;
  ini.get_lines(lines);
  return lines;
}

TEST(IniFile, ParsesSectionsEntriesCommentsAndBlankLines) {
  settings::IniFile ini(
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
  EXPECT_EQ(lines_of(ini), (Lines{"[S]", "A=x", "B", "#x \\n", "Key= value ", "", "[nastaveni]", "a=b=c", "", "[Empty]", ""}));
  Lines names{"stale"};
  ini.read_section("s", names);
  EXPECT_EQ(names, (Lines{"A", "", "", "Key"}));  // "" for a line without "="
  ini.read_section("Missing", names);
  EXPECT_TRUE(names.empty());
  EXPECT_TRUE(ini.section_exists("S"));
  EXPECT_FALSE(ini.section_exists("Empty"));
  EXPECT_FALSE(ini.section_exists("Missing"));
  EXPECT_FALSE(ini.changed());
}

TEST(IniFile, FailedLoadKeepsTheContent) {
  testsupport::TempDir dir;
  settings::IniFile ini("[S]\r\nA=1\r\n");
  EXPECT_THROW(ini.load_from_file(dir / "missing.ini"), platform::FileError);
  EXPECT_EQ(lines_of(ini), (Lines{"[S]", "A=1", ""}));
}

TEST(EscapeLoneLineFeeds, EscapesOnlyLineFeedsWithoutCarriageReturn) {
  EXPECT_EQ(settings::escape_lone_line_feeds("\na\r\nb\nc\r"), " \\na\r\nb \\nc\r");
  EXPECT_EQ(settings::escape_lone_line_feeds(""), "");
}

}  // namespace
