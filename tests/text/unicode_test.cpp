#include "text/unicode.h"

#include <gtest/gtest.h>

#include <string>

#include "text/line_text.h"

namespace {

using namespace std::string_literals;

// The one codec's rules, once for every place that converts: ODBC's wide text, Windows' wide
// API and code pages, the XML reader's check, the settings check.
TEST(DecodeUtf8, ValidityAsTheStandardDefinesItAndOneReplacementPerBrokenSequence) {
  const struct {
    std::string bytes;
    bool valid;
    std::u16string utf16;  // as write_utf16 gives it
  } cases[] = {
      {"", true, u""},
      {"Příliš žluťoučký kůň \xF0\x9F\x98\x80", true, u"Příliš žluťoučký kůň \U0001F600"},
      {"a\0b"s, true, u"a\0b"s},      // NUL is a character; whether it may be sent is decided elsewhere
      {"\xF4\x8F\xBF\xBF", true, u"\U0010FFFF"},
      {"\xEF\xBF\xBD", true, u"\uFFFD"},  // written by someone: as it is
      {"\xC8\xE1", false, u"\uFFFD\uFFFD"},      // windows-1250 "Čá" read as UTF-8: two leads cut short
      {"a\xC3", false, u"a\uFFFD"},              // cut short at the end
      {"\xE2\x82x", false, u"\uFFFDx"},          // cut short before a character
      {"\xC0\xAF", false, u"\uFFFD"},            // overlong: one broken sequence
      {"\xE0\x80\xAF", false, u"\uFFFD"},        // overlong
      {"\xED\xA0\x80", false, u"\uFFFD"},        // a surrogate
      {"\xF4\x90\x80\x80", false, u"\uFFFD"},    // above U+10FFFF
      {"\x80\x80", false, u"\uFFFD\uFFFD"},      // stray continuation bytes, one each
      {"\xF8\x88\x80", false, u"\uFFFD\uFFFD\uFFFD"},  // no lead byte of UTF-8
      {"\xFF" "b", false, u"\uFFFD" "b"},
      // Past runs of ASCII longer than eight bytes, which are checked eight at a time.
      {"SELECT 1, 2, 3 \xC3\xA1", true, u"SELECT 1, 2, 3 á"},
      {"SELECT 1, 2, 3 \xC3", false, u"SELECT 1, 2, 3 \uFFFD"},
      {"SELECT 1, 2, 3\xC3 4", false, u"SELECT 1, 2, 3\uFFFD 4"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(text::is_valid_utf8(c.bytes), c.valid);
    EXPECT_EQ(text::utf16_from_utf8(c.bytes), c.utf16);
    if (c.valid) {
      EXPECT_EQ(text::utf16_length(c.bytes), c.utf16.size());
    }
  }
  const text::Utf8Character broken = text::decode_utf8("\xED\xA0\x80z");
  EXPECT_FALSE(broken.valid);
  EXPECT_EQ(broken.length, 3u);
  EXPECT_EQ(broken.code, text::kReplacementCharacter);
  const text::Utf8Character euro = text::decode_utf8("\xE2\x82\xAC");
  EXPECT_TRUE(euro.valid);
  EXPECT_EQ(euro.code, U'€');
}

std::string utf8(std::u16string_view units) { return text::utf8_from_utf16(units); }

std::string utf8_line_safe(std::u16string_view units) {
  std::string out(text::kMostUtf8BytesPerUnit * units.size(), '\0');
  out.resize(static_cast<std::size_t>(text::write_utf8_line_safe(out.data(), units) - out.data()));
  return out;
}

TEST(WriteUtf8, EncodesEveryLengthAndReplacesUnpairedSurrogates) {
  const struct {
    std::u16string units;
    std::string bytes;
  } cases[] = {
      {u"", ""},
      {u"Žluťoučký kůň", "Žluťoučký kůň"},
      {u"\u007F\u0080\u07FF\u0800\uFFFF", "\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF"},
      {u"a\U0001F600b", "a\xF0\x9F\x98\x80" "b"},
      {u"abc\U0001F600", "abc\xF0\x9F\x98\x80"},  // a pair across a group of four
      {std::u16string(u"a") + char16_t{0xD83D}, "a\xEF\xBF\xBD"},
      {std::u16string(1, char16_t{0xDE00}) + u"bcde", "\xEF\xBF\xBD" "bcde"},
      {std::u16string(1, char16_t{0xD83D}) + u"xyz", "\xEF\xBF\xBDxyz"},
      {std::u16string{char16_t{0xDE00}, char16_t{0xD83D}}, "\xEF\xBF\xBD\xEF\xBF\xBD"},  // low before high
      {std::u16string{char16_t{0xD83D}, char16_t{0xD83D}, char16_t{0xDE00}}, "\xEF\xBF\xBD\xF0\x9F\x98\x80"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(utf8(c.units), c.bytes);
    // What comes out is well-formed and reads back as it went in, replacements included.
    EXPECT_TRUE(text::is_valid_utf8(c.bytes));
    EXPECT_EQ(utf8(text::utf16_from_utf8(c.bytes)), c.bytes);
  }
}

// Units are taken four at a time: a unit to replace, or one that is no ASCII (among them
// those whose low byte is ";", CR or LF), is handled right at every position of such a
// group and of the rest, and text comes out as line_safe makes its UTF-8.
TEST(WriteUtf8LineSafe, ReplacesAtEveryPositionWhatLineSafeReplaces) {
  const char16_t odd_ones[] = {u';', u'\r', u'\n', u':', u'<', u'\x0b', u'\x0c', u'é', char16_t{0x013B},
                               char16_t{0x010A}, char16_t{0x010D}, char16_t{0xD83D}, char16_t{0xDE00}};
  for (std::size_t length = 1; length <= 13; ++length) {
    for (std::size_t at = 0; at < length; ++at) {
      for (const char16_t odd : odd_ones) {
        std::u16string units(length, u'a');
        units[at] = odd;
        EXPECT_EQ(utf8_line_safe(units), text::line_safe(utf8(units))) << length << " " << at << " " << int{odd};
      }
    }
  }
  EXPECT_EQ(utf8_line_safe(u"a;b\r\nc \U0001F600;"), "a,b, c \xF0\x9F\x98\x80,");
}

}  // namespace
