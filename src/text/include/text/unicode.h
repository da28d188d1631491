// UTF-8 and UTF-16: the program's one codec, on every platform. The program's text is UTF-8;
// ODBC and Windows speak UTF-16.
//
// Bad input, wherever it is decoded (a byte sequence that is no UTF-8, a surrogate without
// its partner), becomes U+FFFD, the replacement character: one for each broken sequence,
// which is its lead byte and the continuation bytes that follow it, at most one character's
// worth. It says that something stood there, where a "?" could have been written by anyone;
// and it is no T-SQL and no separator of our lines, where a "?" in a batch is a parameter
// marker to FreeTDS. (A character that a code page lacks is another matter: the output
// writes "?" for it, platform/code_page.h.)
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace text {

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

// The character at the start of `utf8`, which is not empty.
struct Utf8Character {
  char32_t code;       // kReplacementCharacter when not valid
  std::size_t length;  // bytes it takes, 1 to 4
  // False for a stray or missing continuation byte, an overlong form, a surrogate, and
  // anything above U+10FFFF.
  bool valid;
};
Utf8Character decode_utf8(std::string_view utf8) noexcept;

// True when `bytes` is well-formed UTF-8.
bool is_valid_utf8(std::string_view bytes) noexcept;

// The number of UTF-16 code units of well-formed UTF-8 `text`: what SQL Server counts in
// an nvarchar (a character beyond U+FFFF counts two).
std::size_t utf16_length(std::string_view text) noexcept;

// Writes `from` as UTF-16 at `to`, which has room for from.size() units; gives the end.
char16_t* write_utf16(char16_t* to, std::string_view from) noexcept;
std::u16string utf16_from_utf8(std::string_view utf8);

// A UTF-16 unit is at most three bytes of UTF-8 (a surrogate pair four for its two units).
inline constexpr std::size_t kMostUtf8BytesPerUnit = 3;

// Writes `from` as UTF-8 at `to`, which has room for kMostUtf8BytesPerUnit * from.size()
// bytes; gives the end.
char* write_utf8(char* to, std::u16string_view from) noexcept;
// As write_utf8, and safe inside one ";"-separated line in the same pass: LF becomes a
// blank, CR and ";" become "," (as line_safe does to UTF-8).
char* write_utf8_line_safe(char* to, std::u16string_view from) noexcept;
std::string utf8_from_utf16(std::u16string_view utf16);

}  // namespace text
