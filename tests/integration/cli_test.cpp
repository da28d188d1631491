// The command line, its validation and the settings file, through the real binary.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <regex>

#include "support/quelvo_run.h"

namespace {

using testsupport::crlf_lines;
using testsupport::IniKeys;
using testsupport::QuelvoInstall;
using testsupport::with_setting;

const std::string kLine1 = "ERROR;1;Špatně zadána hodnota parametru t";
const std::string kLine2 = "ERROR;2;Soubor XML dávky nebyl nalezen";
const std::string kLine3 = "ERROR;3;Špatně zadán parametr action";
const std::string kLine4 = "ERROR;4;Špatně zadán parametr čas t";
const std::string kLine5 = "ERROR;5;Špatně zadán parametr file pro XML dávku";
const std::string kLine10 = "ERROR;10;Nebyl nalezen soubor Quelvo.ini";
const std::string kLine15 = "ERROR;15;V Quelvo.ini souboru nebyla zadána řada pro import zakázkových modifikací";
const std::string kLine16 = "ERROR;16;V Quelvo.ini souboru nebyla zadána MJ evidence pro založení nového finálu";

// A settings file that passes every test of the run, so that a test can break one key.
IniKeys complete_ini() { return testsupport::default_ini("127.0.0.1,1"); }

IniKeys without(IniKeys keys, const std::string& key) {
  std::erase_if(keys, [&](const auto& kv) { return kv.first == key; });
  return keys;
}

TEST(CommandLine, ScansAndValidatesInTheDocumentedOrder) {
  QuelvoInstall q;
  q.write_ini(complete_ini());
  auto order = q.write("order.xml", "<objednavka/>");
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> lines;
  } cases[] = {
      {{}, {kLine3}},
      {{"-t", "abc", "-action", "clients"}, {kLine1, kLine4}},
      {{"-action", "-t", "5"}, {kLine3}},
      {{"-action", "Clients", "-t", "5"}, {kLine3}},
      {{"-action", "clients"}, {kLine4}},
      {{"-action", "orders", "-t", "-1"}, {kLine4}},
      {{"-action", "stock-cards", "-t", " 5"}, {kLine1, kLine4}},
      {{"-action", "clients", "-t", "99999999999999999999"}, {kLine1, kLine4}},
      {{"-action", "clients", "-t"}, {kLine1, kLine4}},
      {{"-action", "new-order"}, {kLine5}},
      {{"-action", "new-order", "-file"}, {kLine2}},
      {{"-action", "nonsense", "-file", "missing.xml"}, {kLine2}},  // before validation
      {{"-file", q.dir().string(), "-action", "new-order"}, {kLine2}},  // a folder is no file
      {{"-file", order.string(), "-t", "x", "-file", "missing.xml", "-action", "clients"}, {kLine1, kLine2}},
  };
  for (const auto& c : cases) {
    auto r = q.run(c.args);
    std::string shown;
    for (const auto& a : c.args) shown += a + " ";
    EXPECT_EQ(r.exit_code, 0) << shown;
    EXPECT_EQ(crlf_lines(r.out), c.lines) << shown;
  }
}

TEST(CommandLine, VersionAsTheOnlyArgumentGivesTheProjectsVersion) {
  // Written once, in the project's declaration of the top CMakeLists.txt.
  const std::string cmake = testsupport::read_file(std::filesystem::path(TESTS_DIR) / ".." / "CMakeLists.txt");
  std::smatch version;
  ASSERT_TRUE(std::regex_search(cmake, version, std::regex(R"(project\(Quelvo VERSION (\S+))")));
  QuelvoInstall q;  // no settings file: nothing else is read
  const auto r = q.run({"--version"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, "Quelvo " + version[1].str() + "\r\n");
  EXPECT_EQ(r.err, "");
  // Anything more is an ordinary command line, where --version means nothing.
  EXPECT_EQ(crlf_lines(q.run({"--version", "-action", "clients"}).out), std::vector<std::string>{kLine4});
  EXPECT_EQ(crlf_lines(q.run({"-version"}).out), std::vector<std::string>{kLine3});
}

TEST(CommandLine, HelpPrintsTheUsageAndExitsZero) {
  QuelvoInstall q;  // no settings file: nothing else is read
  const auto r = q.run({"--help"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.err, "");
  for (const std::string& part :
       {std::string("Usage: quelvo -action ACTION"), std::string("  clients "), std::string("  new-order "),
        std::string("  molvarr-countries "), std::string("  check "), std::string("  check-order "),
        std::string("-t SECONDS"), std::string("-file ORDER.xml"),
        "Settings are read from " + (q.dir() / "Quelvo.ini").string() + ", section [Nastaveni]."})
    EXPECT_NE(r.out.find(part), std::string::npos) << part << " in:\n" << r.out;
  EXPECT_EQ(crlf_lines(q.run({"--help", "-action", "clients"}).out), std::vector<std::string>{kLine4});
}

// What the line cannot say goes to standard error: the whole path of an order document not
// found, and a -t so far ahead (milliseconds, say) that nothing can be listed after it.
TEST(CommandLine, StandardErrorSaysWhatTheLineCannot) {
  QuelvoInstall q;
  q.write_ini(complete_ini());
  const auto missing = q.run({"-action", "new-order", "-file", "chybí.xml"});
  EXPECT_EQ(crlf_lines(missing.out), std::vector<std::string>{kLine2});
  EXPECT_TRUE(std::regex_match(missing.err, std::regex("quelvo: no order document /\\S+/chybí\\.xml: check the path "
                                                       "given with -file\n")))
      << missing.err;

  const std::string far = "quelvo: -t 1700000000000 is more than a year in the future";
  EXPECT_NE(q.run({"-action", "clients", "-t", "1700000000000"}).err.find(far), std::string::npos);
  EXPECT_EQ(q.run({"-action", "clients", "-t", "1700000000"}).err.find("in the future"), std::string::npos);
  // An action that does not filter by -t has nothing to warn of.
  EXPECT_EQ(q.run({"-action", "molvarr-currencies", "-t", "1700000000000"}).err.find("in the future"),
            std::string::npos);
}

// Standard output carries result lines only; what a line cannot say (which file was looked
// for, why a key counts as missing) goes to standard error.
TEST(Settings, StandardErrorSaysWhichFileAndWhyAKeyIsMissing) {
  QuelvoInstall q;
  const std::string file = (q.dir() / "Quelvo.ini").string();
  const std::string line11 = "ERROR;11;V Quelvo.ini souboru nebyl zadán název serveru";
  const std::string line14 = "ERROR;14;V Quelvo.ini souboru nebylo zadáno heslo pro logování";
  IniKeys misspelt = without(complete_ini(), "Password");
  misspelt.push_back({"Pasword", "x"});
  misspelt.push_back({"Log", "quelvo.log"});
  const struct {
    std::optional<std::string> ini;
    std::string line, err;
  } cases[] = {
      {std::nullopt, kLine10,
       "quelvo: no settings file " + file +
           " (Quelvo.ini is read from the folder of the program file: run the copy of the program that has it "
           "beside it)\n"},
      {"[Jine]\r\nServer=a\r\n", line11, "quelvo: " + file + " has no section [Nastaveni] with settings\n"},
      {"[Nastaveni]\r\nserver=a\r\n", line11,
       "quelvo: " + file + ": the key \"Server\" is missing from section [Nastaveni] (key names are case-sensitive); "
       "keys there that Quelvo does not know: \"server\"\n"},
      {testsupport::ini_text(misspelt), line14,
       "quelvo: " + file + ": the key \"Password\" is missing from section [Nastaveni] (key names are case-sensitive); "
       "keys there that Quelvo does not know: \"Pasword\"\n"},
      {"[Nastaveni]\r\nServer=\r\n", line11, ""},  // present and empty: the line says all
  };
  for (const auto& c : cases) {
    if (c.ini) {
      q.write_ini_bytes(*c.ini);
    } else {
      q.remove_ini();
    }
    const auto r = q.run({"-action", "molvarr-currencies"});
    EXPECT_EQ(r.out, c.line + "\r\n") << c.ini.value_or("no file");
    EXPECT_EQ(r.err, c.err) << c.ini.value_or("no file");
  }
}

TEST(Settings, MissingFileOrFolderGivesCode10) {
  QuelvoInstall q;
  EXPECT_EQ(crlf_lines(q.run({"-action", "molvarr-currencies"}).out), std::vector<std::string>{kLine10});
  // A bad -t after a good one keeps the good one, so validation passes.
  EXPECT_EQ(crlf_lines(q.run({"-action", "orders", "-t", "5", "-t", "x"}).out), (std::vector<std::string>{kLine1, kLine10}));
  std::filesystem::create_directory(q.dir() / "Quelvo.ini");
  auto r = q.run({"-action", "molvarr-currencies"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(crlf_lines(r.out), std::vector<std::string>{kLine10});
}

TEST(Settings, UnreadableFileIsReportedNotMistakenForSuccess) {
  QuelvoInstall q;
  // Exists as a regular file, but every read fails with EIO.
  std::filesystem::create_symlink("/proc/self/mem", q.dir() / "Quelvo.ini");
  auto r = q.run({"-action", "molvarr-currencies"});
  EXPECT_EQ(r.exit_code, 0);
  auto lines = crlf_lines(r.out);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].substr(0, 10), "ERROR;999;");
  EXPECT_NE(lines[0].find("Quelvo.ini"), std::string::npos) << lines[0];
}

// A settings file is a few hundred bytes; a huge one is refused at once, not parsed for
// every key (20 MB took five seconds and 200 MB of memory).
TEST(Settings, FileOverOneMegabyteGivesAClearErrorAtOnce) {
  QuelvoInstall q;
  q.write_ini_bytes(testsupport::ini_text(testsupport::default_ini("127.0.0.1,1")) + std::string(1 << 20, ';'));
  auto r = q.run({"-action", "molvarr-currencies"});
  EXPECT_EQ(r.out, "ERROR;999;Soubor Quelvo.ini je větší než 1 MB\r\n");
}

TEST(Settings, SettingsFileIsFoundBesideTheRealProgramNotTheLinkOrWorkingFolder) {
  QuelvoInstall q;
  q.write_ini(with_setting(complete_ini(), "MJEvidence", ""));
  testsupport::TempDir elsewhere;
  std::filesystem::create_symlink(q.program(), elsewhere / "quelvo");
  testsupport::ProcessOptions o;
  o.args = {"-action", "molvarr-currencies"};
  o.cwd = elsewhere.path();
  o.set_env = {{"LC_ALL", "C.UTF-8"}};
  auto r = testsupport::run_process(elsewhere / "quelvo", o);
  EXPECT_EQ(crlf_lines(r.out), std::vector<std::string>{kLine16});
}

TEST(Settings, EmptyOrAbsentKeyGivesItsCodeInReadingOrder) {
  struct Key {
    const char* name;
    int code;
  } keys[] = {{"Server", 11}, {"Databaze", 12}, {"Login", 13}, {"Password", 14}, {"RadaTPV", 15}, {"MJEvidence", 16}};
  QuelvoInstall q;
  for (const auto& key : keys) {
    std::string prefix = "ERROR;" + std::to_string(key.code) + ";";
    for (const auto& ini : {with_setting(complete_ini(), key.name, ""), without(complete_ini(), key.name)}) {
      q.write_ini(ini);
      // A list action that needs neither Sklad nor RadaDok still needs all six.
      auto lines = crlf_lines(q.run({"-action", "molvarr-countries"}).out);
      ASSERT_EQ(lines.size(), 1u) << key.name;
      EXPECT_EQ(lines[0].substr(0, prefix.size()), prefix) << key.name;
    }
  }
}

TEST(Settings, FileWithoutTheSectionOrWithOtherCaseKeysReportsTheServer) {
  QuelvoInstall q;
  const std::string line11 = "ERROR;11;V Quelvo.ini souboru nebyl zadán název serveru";
  for (const std::string& text : {std::string("[Jine]\r\nServer=a\r\n"), std::string("[Nastaveni]\r\nserver=a\r\n"),
                                  std::string("[Nastaveni]\r\n"), std::string("Server=a\r\n"),
                                  std::string("[Nastaveni]\r\nServer=a\r\n[Jine]\r\nServer=\r\n")}) {
    q.write_ini_bytes(text);
    EXPECT_EQ(crlf_lines(q.run({"-action", "molvarr-currencies"}).out), std::vector<std::string>{line11}) << text;
  }
}

std::string utf16(const std::string& ascii, bool big_endian) {
  std::string out;
  for (char c : ascii) {
    if (big_endian) out += '\0';
    out += c;
    if (!big_endian) out += '\0';
  }
  return out;
}

TEST(Settings, ByteOrderMarkSelectsTheEncoding) {
  // All keys but MJEvidence are set: a misread file stops earlier, at code 11.
  std::string text = testsupport::ini_text(with_setting(complete_ini(), "MJEvidence", ""));
  struct Case {
    const char* name;
    std::string bytes;
    const char* locale;
  } cases[] = {
      {"UTF-8 with BOM", "\xEF\xBB\xBF" + text, "C.UTF-8"},
      {"UTF-16LE", "\xFF\xFE" + utf16(text, false), "C.UTF-8"},
      {"UTF-16BE", "\xFE\xFF" + utf16(text, true), "C.UTF-8"},
      {"no BOM, single-byte locale", text, "cs_CZ.ISO-8859-2"},
      // Told by its NULs, which no other text holds.
      {"UTF-16LE without BOM", utf16(text, false), "C.UTF-8"},
      {"UTF-16BE without BOM", utf16(text, true), "cs_CZ.ISO-8859-2"},
  };
  QuelvoInstall q;
  for (const auto& c : cases) {
    q.write_ini_bytes(c.bytes);
    auto lines = crlf_lines(q.run({"-action", "molvarr-currencies"}, c.locale).out);
    ASSERT_EQ(lines.size(), 1u) << c.name;
    EXPECT_EQ(lines[0].substr(0, 9), "ERROR;16;") << c.name;
  }
}

// A file without a mark is read in the locale's character set, as specified; one that is
// UTF-8 beyond ASCII, as editors save it, is said to be read so.
TEST(Settings, Utf8WithoutAByteOrderMarkReadInAnotherCharacterSetIsSaidSo) {
  const std::string text = testsupport::ini_text(with_setting(complete_ini(), "Password", "heslo-žluťoučký"));
  const std::string told = "is saved as UTF-8 without a byte-order mark, and was read in this system's code page";
  QuelvoInstall q;
  const struct {
    std::string bytes;
    const char* locale;
    bool warned;
  } cases[] = {
      {text, "cs_CZ.ISO-8859-2", true},
      {"\xEF\xBB\xBF" + text, "cs_CZ.ISO-8859-2", false},
      {text, "C.UTF-8", false},
      {testsupport::ini_text(complete_ini()), "cs_CZ.ISO-8859-2", false},  // ASCII reads alike in either
  };
  for (const auto& c : cases) {
    q.write_ini_bytes(c.bytes);
    const auto r = q.run({"-action", "molvarr-currencies"}, c.locale);
    EXPECT_EQ(r.err.find(told) != std::string::npos, c.warned) << c.locale << ": " << r.err;
  }
}

TEST(Output, ReaderThatLeftEarlyStillGivesExitCode0) {
  QuelvoInstall q;
  testsupport::TempDir tmp;
  testsupport::ProcessOptions o;
  // `true` has closed the pipe long before quelvo writes its line into it.
  o.args = {"-c", "{ sleep 0.3; \"$0\" -action x; echo $? > \"$1\"; } | true", q.program().string(),
            (tmp / "rc").string()};
  testsupport::run_process("/bin/sh", o);
  EXPECT_EQ(testsupport::read_file(tmp / "rc"), "0\n");
}

std::string replace_all(std::string s, const std::string& from, const std::string& to) {
  for (auto at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) s.replace(at, from.size(), to);
  return s;
}

TEST(Output, IsWrittenInTheLocalesCharacterSet) {
  QuelvoInstall q;
  q.write_ini(with_setting(complete_ini(), "RadaTPV", ""));
  std::string latin2 = replace_all(replace_all(replace_all(replace_all(kLine15, "á", "\xE1"), "ř", "\xF8"), "ý", "\xFD"),
                                   "í", "\xED");
  std::string latin1 = replace_all(latin2, "\xF8", "?");  // ISO-8859-1 has no ř
  struct Case {
    const char* locale;
    std::string line;
  } cases[] = {
      {"C.UTF-8", kLine15},
      {"cs_CZ.UTF-8", kLine15},
      {"C", kLine15},
      {"POSIX", kLine15},
      {"cs_CZ.ISO-8859-2", latin2},
      {"en_US.ISO-8859-1", latin1},
  };
  for (const auto& c : cases) {
    auto r = q.run({"-action", "molvarr-currencies"}, c.locale);
    EXPECT_EQ(r.out, c.line + "\r\n") << c.locale;
  }
}

// A run refused at the command line loads the locale only where its name leaves the
// character set open; the line must come out the same as after loading it.
TEST(Output, OfARunRefusedAtTheCommandLineIsInTheLocalesCharacterSet) {
  QuelvoInstall q;
  q.write_ini(complete_ini());
  const std::string latin2 = replace_all(replace_all(replace_all(kLine3, "Š", "\xA9"), "ě", "\xEC"), "á", "\xE1");
  struct Case {
    const char* locale;
    std::map<std::string, std::string> env;
    std::string line;
  } cases[] = {
      {"cs_CZ.UTF-8", {}, kLine3},
      {"cs_CZ.utf8", {}, kLine3},
      {"C", {}, kLine3},
      {"xx_XX.UTF-8", {}, kLine3},  // not installed: the C library keeps C
      {"cs_CZ.ISO-8859-2", {}, latin2},
      {"cs_CZ", {}, latin2},  // no character set in the name: the locale's own
      // The first of LC_ALL, LC_CTYPE and LANG that is set and not empty names the locale.
      {"C.UTF-8", {{"LC_ALL", ""}, {"LC_CTYPE", "cs_CZ.ISO-8859-2"}}, latin2},
      {"cs_CZ.ISO-8859-2", {{"LC_ALL", ""}, {"LC_CTYPE", "C.UTF-8"}}, kLine3},
      {"cs_CZ.ISO-8859-2", {{"LC_ALL", ""}}, latin2},
  };
  for (const auto& c : cases) {
    auto r = q.run({"-action", "none"}, c.locale, c.env);
    EXPECT_EQ(r.out, c.line + "\r\n") << c.locale << " with " << c.env.size() << " more variables";
  }
}

}  // namespace
