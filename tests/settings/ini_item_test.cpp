#include "settings/ini_item.h"

#include <gtest/gtest.h>

#include "platform/platform_error.h"
#include "support/process.h"

namespace {

struct IniItemTest : ::testing::Test {
  testsupport::TempDir dir;
  TINIItem reader{dir / "Quelvo.ini"};
  TStrIniFile store;

  std::string Read(const std::string& key, const std::string& file_text) {
    testsupport::write_file(dir / "Quelvo.ini", file_text);
    return reader.NactiINI("Nastaveni", key, store);
  }
};

TEST_F(IniItemTest, GivesTheLastMatchingLineOfTheWholeFile) {
  struct Case {
    const char* key;
    const char* file;
    const char* value;
  } cases[] = {
      {"Server", "[Nastaveni]\r\nServer=db1\r\n", "db1"},
      {"Databaze", "[Nastaveni]\r\nServer=db1\r\n", "NIC"},
      {"Server", "[Jine]\r\nServer=db1\r\n", "NIC"},
      {"Server", "[Nastaveni]\r\n[Jine]\r\nServer=db1\r\n", "NIC"},  // an empty section counts as absent
      {"Server", "[Nastaveni]\r\nServer=a\r\n[Other]\r\nServer=b\r\n", "b"},
      {"Server", "[Nastaveni]\r\nserver=x\r\n", "NIC"},
      {"Server", "[NASTAVENI]\r\nServer=x\r\n", "x"},
      {"Sklad", "[Nastaveni]\r\nSklad=A=1\r\n", "A=1"},
      {"Login", "[Nastaveni]\r\nLogin\r\n", ""},
      {"Server", "[Nastaveni]\r\nServer = abc\r\n", " abc"},
      {"Password", "[Nastaveni]\r\nPassword=a\\\\b \\n\r\n", "a\\\\b \\n"},  // escapes are not undone
      {"Password", "[Nastaveni]\r\nPassword=NIC\r\n", "NIC"},
  };
  for (const auto& c : cases) EXPECT_EQ(Read(c.key, c.file), c.value) << c.file;
}

TEST_F(IniItemTest, FindTellsAnAbsentKeyFromTheTextNIC) {
  Read("Server", "[Nastaveni]\r\nPassword=NIC\r\n");
  EXPECT_EQ(reader.Find("Nastaveni", "Password", store), "NIC");
  EXPECT_EQ(reader.Find("Nastaveni", "Server", store), std::nullopt);
}

TEST_F(IniItemTest, RereadsTheFileOnEveryCall) {
  EXPECT_EQ(Read("Server", "[Nastaveni]\r\nServer=a\r\n"), "a");
  EXPECT_EQ(Read("Server", "[Nastaveni]\r\nServer=b\r\n"), "b");
  std::filesystem::remove(dir / "Quelvo.ini");
  EXPECT_THROW(reader.NactiINI("Nastaveni", "Server", store), platform::EFileError);
}

TEST(RozdelZaznam, SplitsAtTheFirstEqualsSign) {
  struct Case {
    const char* line;
    const char* s1;
    const char* s2;
  } cases[] = {{"a=b", "a", "b"}, {"a=b=c", "a", "b=c"}, {"abc", "abc", ""}, {"=x", "", "x"}, {"", "", ""}};
  for (const auto& c : cases) {
    Pole2 p = TINIItem::RozdelZaznam(c.line);
    EXPECT_EQ(p.S1, c.s1);
    EXPECT_EQ(p.S2, c.s2);
  }
}

}  // namespace
