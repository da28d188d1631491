// The Windows platform layer: code pages, standard output's bytes, wide paths.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <gtest/gtest.h>

#include "platform/code_page.h"
#include "platform/files.h"
#include "platform/std_output.h"
#include "platform/text_file.h"
#include "support/temp_files.h"

namespace {

using namespace std::string_view_literals;

TEST(WindowsCodePage, ConvertsLikeIconvDoesElsewhere) {
  struct Case {
    const char* from;
    const char* to;
    std::string_view in;
    std::string_view out;
  } cases[] = {
      {"UTF-8", "windows-1250", "Žluťoučký kůň", "\x8Elu\x9Dou\xE8k\xFD k\xF9\xF2"},
      {"UTF-8", "CP1250", "ř€", "\xF8\x80"},
      {"UTF-8", "ISO-8859-2", "ř€", "\xF8?"},
      // No look-alike from the system's best-fit table: "ě" is not "e" in windows-1252.
      {"UTF-8", "CP1252", "ěa", "?a"},
      // One "?" per character: a broken sequence (U+FFFD, which the set lacks), a character
      // beyond the BMP.
      {"UTF-8", "CP1250", "a\xFF" "b\xC5", "a?b?"},
      {"UTF-8", "CP1250", "x\xF0\x9F\x98\x80y", "x?y"},
      // Broken input is U+FFFD where the target holds it.
      {"UTF-8", "UTF-16LE", "a\xFF" "b", "a\0\xFD\xFF" "b\0"sv},
      {"UTF-8", "UTF-16BE", "ř", "\x01\x59"},
      {"UTF-8", "UTF-8", "a\xC3", "a\xEF\xBF\xBD"},
      {"UTF-16LE", "UTF-8", "\x59\x01\x00\xD8"sv, "ř\xEF\xBF\xBD"},
      {"UTF-16BE", "UTF-8", "\x01\x59\x00"sv, "ř\xEF\xBF\xBD"},
      {"ISO-8859-2", "UTF-8", "\xF8", "ř"},
      {"windows-1250", "UTF-8", "\x9A\x9D", "šť"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::CodePageConverter(c.from, c.to).convert(c.in), c.out) << c.from << " -> " << c.to;
  }
  EXPECT_THROW(platform::CodePageConverter("UTF-8", "no-such-set"), std::runtime_error);
  EXPECT_TRUE(platform::is_utf8_charset("utf8"));
  EXPECT_TRUE(platform::is_utf8_charset("CP65001"));
  EXPECT_FALSE(platform::is_utf8_charset("CP1250"));
}

TEST(WindowsCodePage, TheLocaleSetIsTheAnsiCodePage) {
  const UINT acp = GetACP();
  EXPECT_EQ(platform::locale_charset(), acp == CP_UTF8 ? "UTF-8" : "CP" + std::to_string(acp));
}

// The bytes a StdOutput leaves in a file: the C runtime's text mode must not touch them.
std::string written(const std::string& charset, const std::vector<std::string>& lines) {
  testsupport::TempDir dir;
  const auto file = dir / "out.txt";
  const int fd = _wopen(file.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_TEXT, 0600);
  EXPECT_GE(fd, 0);
  {
    platform::StdOutput out(fd, charset);
    for (const auto& line : lines) out.write_line(line);
    out.flush();
  }
  _close(fd);
  return testsupport::read_file(file);
}

TEST(WindowsStdOutput, OneCrLfPerLineInTheGivenCodePage) {
  EXPECT_EQ(written("CP1250", {"ERROR;3;Špatně", "ř;x"}), "ERROR;3;\x8Apatn\xEC\r\n\xF8;x\r\n");
  EXPECT_EQ(written("CP852", {"ř"}), "\xFD\r\n");  // a console's OEM code page
  EXPECT_EQ(written("UTF-8", {"ř"}), "ř\r\n");
}

TEST(WindowsFiles, PathsCarryEveryCharacter) {
  testsupport::TempDir dir;
  // Neither windows-1250 nor windows-1252 holds both letters.
  const std::string name = "objednávka-ř-€-ő-日本.xml";
  const auto path = dir.path() / platform::path_from_utf8(name);
  platform::write_file_bytes(path, "<a/>");
  EXPECT_TRUE(platform::file_exists(path));
  EXPECT_EQ(platform::read_file_bytes(path), "<a/>");
  EXPECT_EQ(platform::utf8_from_path(path.filename()), name);
  EXPECT_FALSE(platform::file_exists(dir.path()));
  try {
    platform::read_file_bytes(dir.path() / platform::path_from_utf8("chybí-ř.xml"));
    FAIL() << "a missing file was read";
  } catch (const platform::FileError& e) {
    EXPECT_NE(std::string(e.what()).find("chybí-ř.xml"), std::string::npos) << e.what();
  }
}

TEST(WindowsFiles, TheProgramFolderHoldsTheRunningProgram) {
  EXPECT_TRUE(platform::file_exists(platform::program_path()));
  EXPECT_EQ(platform::program_folder(), platform::program_path().parent_path());
}

TEST(WindowsTextFile, WithoutAByteOrderMarkTheAnsiCodePage) {
  if (GetACP() != 1250) GTEST_SKIP() << "the ANSI code page is " << GetACP() << ", not 1250";
  EXPECT_EQ(platform::decode_text("\xF8"), "ř");
  EXPECT_EQ(platform::encode_text("ř€", ""), "\xF8\x80");
}

}  // namespace
