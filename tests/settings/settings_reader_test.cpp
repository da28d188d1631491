#include "settings/settings_reader.h"

#include <gtest/gtest.h>

#include "platform/platform_error.h"
#include "support/process.h"

namespace {

struct SettingsReaderTest : ::testing::Test {
  testsupport::TempDir dir;
  settings::SettingsReader reader{dir / "Quelvo.ini"};

  // The value of `key` from a file of `file_text`, read by a reader of its own; "(none)"
  // when it has none.
  std::string read_key(const std::string& key, const std::string& file_text) {
    testsupport::write_file(dir / "Quelvo.ini", file_text);
    return settings::SettingsReader(dir / "Quelvo.ini").find("Nastaveni", key).value_or("(none)");
  }
};

TEST_F(SettingsReaderTest, GivesTheLastMatchingLineOfTheWholeFile) {
  struct Case {
    const char* key;
    const char* file;
    const char* value;
  } cases[] = {
      {"Server", "[Nastaveni]\r\nServer=db1\r\n", "db1"},
      {"Databaze", "[Nastaveni]\r\nServer=db1\r\n", "(none)"},
      {"Server", "[Jine]\r\nServer=db1\r\n", "(none)"},
      {"Server", "[Nastaveni]\r\n[Jine]\r\nServer=db1\r\n", "(none)"},  // an empty section counts as absent
      {"Server", "[Nastaveni]\r\nServer=a\r\n[Other]\r\nServer=b\r\n", "b"},
      {"Server", "[Nastaveni]\r\nserver=x\r\n", "(none)"},
      {"Server", "[NASTAVENI]\r\nServer=x\r\n", "x"},
      {"Sklad", "[Nastaveni]\r\nSklad=A=1\r\n", "A=1"},
      {"Login", "[Nastaveni]\r\nLogin\r\n", ""},
      {"Server", "[Nastaveni]\r\nServer = abc\r\n", " abc"},
      {"Password", "[Nastaveni]\r\nPassword=a\\\\b \\n\r\n", "a\\\\b \\n"},  // escapes are not undone
      {"Password", "[Nastaveni]\r\nPassword=NIC\r\n", "NIC"},
  };
  for (const auto& c : cases) EXPECT_EQ(read_key(c.key, c.file), c.value) << c.file;
}

TEST_F(SettingsReaderTest, FindTellsAnAbsentKeyFromTheTextNIC) {
  testsupport::write_file(dir / "Quelvo.ini", "[Nastaveni]\r\nPassword=NIC\r\n");
  EXPECT_EQ(reader.find("Nastaveni", "Password"), "NIC");
  EXPECT_EQ(reader.find("Nastaveni", "Server"), std::nullopt);
}

// Once per run, not once per key: a large file cost its whole reading for every key.
TEST_F(SettingsReaderTest, ReadsTheFileOnceAtTheFirstLookup) {
  EXPECT_THROW(reader.find("Nastaveni", "Server"), platform::FileError);  // not there yet
  testsupport::write_file(dir / "Quelvo.ini", "[Nastaveni]\r\nServer=a\r\nLogin=x\r\n");
  EXPECT_EQ(reader.find("Nastaveni", "Server"), "a");
  testsupport::write_file(dir / "Quelvo.ini", "[Nastaveni]\r\nServer=b\r\nLogin=y\r\n");
  EXPECT_EQ(reader.find("Nastaveni", "Server"), "a");
  EXPECT_EQ(reader.find("Nastaveni", "Login"), "x");
  std::filesystem::remove(dir / "Quelvo.ini");
  EXPECT_EQ(reader.find("Nastaveni", "Login"), "x");
}

TEST_F(SettingsReaderTest, FileOverOneMegabyteIsRefusedUnread) {
  const std::string head = "[Nastaveni]\r\nServer=a\r\n";
  const std::string at_limit = head + std::string(settings::kMaxSettingsFileBytes - head.size(), ';');
  EXPECT_EQ(read_key("Server", at_limit), "a");
  testsupport::write_file(dir / "Quelvo.ini", at_limit + ";");
  try {
    reader.find("Nastaveni", "Server");
    ADD_FAILURE() << "read a file over the limit";
  } catch (const settings::SettingsFileTooLarge& e) {
    EXPECT_STREQ(e.what(), "Soubor Quelvo.ini je větší než 1 MB");
  }
}

TEST(SplitEntry, SplitsAtTheFirstEqualsSign) {
  struct Case {
    const char* line;
    const char* s1;
    const char* s2;
  } cases[] = {{"a=b", "a", "b"}, {"a=b=c", "a", "b=c"}, {"abc", "abc", ""}, {"=x", "", "x"}, {"", "", ""}};
  for (const auto& c : cases) {
    settings::KeyValue p = settings::SettingsReader::split_entry(c.line);
    EXPECT_EQ(p.name, c.s1);
    EXPECT_EQ(p.value, c.s2);
  }
}

}  // namespace
