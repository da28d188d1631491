#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <clocale>
#include <csignal>
#include <limits>
#include <thread>

#include "platform/code_page.h"
#include "platform/files.h"
#include "text/numbers.h"
#include "platform/std_output.h"
#include "platform/text_file.h"
#include "support/process.h"

namespace {

TEST(ParseInt64, AcceptsOnlyWholeNumbersInRange) {
  struct Case {
    const char* text;
    std::optional<std::int64_t> value;
  } cases[] = {
      {"0", 0},
      {"1700000000", 1700000000},
      {"-1", -1},
      {"+5", 5},
      {"007", 7},
      {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
      {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
      {"9223372036854775808", std::nullopt},
      {"", std::nullopt},
      {"abc", std::nullopt},
      {" 5", std::nullopt},
      {"5 ", std::nullopt},
      {"1.0", std::nullopt},
      {"1e3", std::nullopt},
      {"0x10", std::nullopt},
      {"+", std::nullopt},
      {"-", std::nullopt},
      {"+-1", std::nullopt},
      {"--1", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(text::parse_int64(c.text), c.value) << c.text;
}

TEST(FileExists, IsTrueOnlyForFiles) {
  testsupport::TempDir dir;
  testsupport::write_file(dir / "f", "x");
  EXPECT_TRUE(platform::file_exists(dir / "f"));
  EXPECT_FALSE(platform::file_exists(dir.path()));
  EXPECT_FALSE(platform::file_exists(dir / "missing"));
  EXPECT_FALSE(platform::file_exists(""));
}

// With a limit, a file is read no further than one byte past it, whatever its size: a
// device without end is no exception.
TEST(ReadFileBytes, StopsOneBytePastTheLimit) {
  testsupport::TempDir dir;
  const auto path = dir.path() / "ten";
  platform::write_file_bytes(path, "0123456789");
  const struct {
    std::size_t most;
    std::string bytes;
  } cases[] = {{100, "0123456789"}, {10, "0123456789"}, {9, "0123456789"}, {3, "0123"}, {0, "0"}};
  for (const auto& c : cases) EXPECT_EQ(platform::read_file_bytes(path, c.most), c.bytes) << c.most;
  EXPECT_EQ(platform::read_file_bytes("/dev/zero", 100000).size(), 100001u);
}

TEST(DecodeText, ByteOrderMarkOrLocaleCharset) {
  EXPECT_EQ(platform::decode_text("\xEF\xBB\xBF\xC5\x99"), "ř");
  using namespace std::string_view_literals;
  EXPECT_EQ(platform::decode_text("\xFF\xFE\x59\x01\x0D\x00"sv), "ř\r");
  EXPECT_EQ(platform::decode_text("\xFE\xFF\x01\x59"), "ř");
  EXPECT_EQ(platform::decode_text("\xFF\xFE\x00\xD8"sv), "\xEF\xBF\xBD");  // a lone surrogate
  EXPECT_EQ(platform::decode_text("\xC5\x99"), "ř");          // the test runs under C: UTF-8
  if (std::setlocale(LC_ALL, "cs_CZ.ISO-8859-2")) {
    EXPECT_EQ(platform::decode_text("\xF8"), "ř");
    EXPECT_EQ(platform::encode_text("ř€", ""), "\xF8?");
    std::setlocale(LC_ALL, "C");
  } else {
    ADD_FAILURE() << "locale cs_CZ.ISO-8859-2 missing: run scripts/setup.sh";
  }
  EXPECT_EQ(platform::split_lines("a\r\nb\rc\nd\n\ne"), (std::vector<std::string>{"a", "b", "c", "d", "", "e"}));
  EXPECT_EQ(platform::split_lines("a\r\n"), (std::vector<std::string>{"a"}));
}

// Input that is no text becomes U+FFFD, as wherever text is decoded, and what the target
// lacks "?" (U+FFFD too, where the target has no U+FFFD). The Windows build's table
// (tests/windows/platform_windows_test.cpp) expects the same.
TEST(CodePageConverter, ReplacesBrokenInputByU_FFFDAndWhatTheTargetLacksByQuestionMarks) {
  using namespace std::string_view_literals;
  const struct {
    const char* from;
    const char* to;
    std::string_view in, out;
  } cases[] = {
      {"UTF-8", "ISO-8859-1", "ářa€b", "\xE1?a?b"},
      {"UTF-8", "ISO-8859-1", "a\xFF" "b\xC5", "a?b?"},  // broken and cut short
      {"UTF-8", "ISO-8859-2", "ř", "\xF8"},
      {"UTF-8", "UTF-16LE", "a\xFF" "b", "a\0\xFD\xFF" "b\0"sv},
      {"UTF-16LE", "UTF-8", "\x59\x01\x00\xD8"sv, "ř\xEF\xBF\xBD"},  // a lone surrogate
      {"UTF-16BE", "UTF-8", "\x01\x59\x00"sv, "ř\xEF\xBF\xBD"},      // an odd last byte
      {"windows-1250", "UTF-8", "\x9A\x81", "š\xEF\xBF\xBD"},          // a byte windows-1250 does not define
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::CodePageConverter(c.from, c.to).convert(c.in), c.out) << c.from << " -> " << c.to << " " << c.in;
  }
  platform::CodePageConverter latin2("UTF-8", "ISO-8859-2");
  std::string big(100000, 'x');
  big += "ř";
  EXPECT_EQ(latin2.convert(big), std::string(100000, 'x') + "\xF8");
}

// Reads everything from a pipe while the writer runs, so that large output cannot block.
struct Pipe {
  int fds[2];
  std::string data;
  std::thread reader;
  Pipe() {
    EXPECT_EQ(pipe(fds), 0);
    reader = std::thread([this] {
      char buf[65536];
      ssize_t n;
      while ((n = read(fds[0], buf, sizeof buf)) > 0) data.append(buf, static_cast<std::size_t>(n));
    });
  }
  std::string finish() {
    close(fds[1]);
    reader.join();
    close(fds[0]);
    return data;
  }
};

TEST(StdOutput, WritesEveryLineInOrderWithCrLf) {
  for (const char* charset : {"UTF-8", "ISO-8859-2"}) {
    Pipe p;
    std::string expected;
    {
      platform::StdOutput out(p.fds[1], charset);
      for (int i = 0; i < 200000; ++i) {
        out.write(std::to_string(i));
        out.write(";ř");
        out.end_line();
        expected += std::to_string(i) + (std::string(charset) == "UTF-8" ? ";ř" : ";\xF8") + "\r\n";
      }
      out.flush();
    }
    EXPECT_TRUE(p.finish() == expected) << charset;
  }
}

TEST(StdOutput, FlushReportsAFailedWrite) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  close(fds[0]);
  signal(SIGPIPE, SIG_IGN);
  platform::StdOutput out(fds[1], "UTF-8");
  out.write_line("x");
  EXPECT_THROW(out.flush(), platform::OutputError);
  close(fds[1]);
}

TEST(StdOutput, CheckUsableRefusesAnOutputThatTakesNothing) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
  const int read_only = open("/dev/null", O_RDONLY | O_CLOEXEC);
  const int file = open("/dev/null", O_WRONLY | O_CLOEXEC);
  const struct {
    const char* name;
    int fd;
    bool usable;
  } cases[] = {{"a pipe", fds[1], true},           {"a file", file, true},
               {"a device that is full", full, false}, {"read-only", read_only, false},
               {"closed", 1000, false}};
  for (const auto& c : cases) {
    const platform::StdOutput out(c.fd, "UTF-8");
    if (c.usable)
      EXPECT_NO_THROW(out.check_usable()) << c.name;
    else
      EXPECT_THROW(out.check_usable(), platform::OutputError) << c.name;
  }
  // A pipe whose reader has gone.
  close(fds[0]);
  EXPECT_THROW(platform::StdOutput(fds[1], "UTF-8").check_usable(), platform::OutputError);
  for (int fd : {fds[1], full, read_only, file}) close(fd);
}

}  // namespace
