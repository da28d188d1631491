// UTF-16 text, as SQL Server and ODBC hand it out, written as the program's UTF-8.
#pragma once

#include <cstddef>
#include <string_view>

namespace text {

// A UTF-16 unit is at most three bytes of UTF-8 (a surrogate pair four for its two units).
inline constexpr std::size_t kMostUtf8BytesPerUnit = 3;

// Writes `from` as UTF-8 at `to`, which has room for kMostUtf8BytesPerUnit * from.size()
// bytes; gives the end. Unpaired surrogates become U+FFFD.
char* write_utf8(char* to, std::u16string_view from);
// As write_utf8, and safe inside one ";"-separated line in the same pass: LF becomes a
// blank, CR and ";" become "," (as line_safe does to UTF-8).
char* write_utf8_line_safe(char* to, std::u16string_view from);

}  // namespace text
