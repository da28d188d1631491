// Text conversions between the engine's UTF-8 and what goes on the wire: UTF-16LE for
// Unicode data and names, code page 1250 for varchar data. Malformed input never throws:
// it becomes U+FFFD (or '?' where the code page lacks a character), as SQL Server does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace erpsim::tds {

// Calls f(code_point) for each character of `utf8`; malformed sequences give U+FFFD.
template <class F>
void for_each_code_point(std::string_view utf8, F&& f) {
  const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
  const auto* end = p + utf8.size();
  while (p < end) {
    unsigned c = *p;
    if (c < 0x80) {
      f(static_cast<char32_t>(c));
      ++p;
      continue;
    }
    int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : -1;
    if (extra < 0 || c > 0xF4 || end - p <= extra) {
      f(U'\uFFFD');
      ++p;
      continue;
    }
    char32_t cp = c & (0x3F >> extra);
    bool ok = true;
    for (int i = 1; i <= extra; ++i) {
      if ((p[i] & 0xC0) != 0x80) {
        ok = false;
        break;
      }
      cp = (cp << 6) | (p[i] & 0x3F);
    }
    static constexpr char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
    if (!ok || cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      f(U'\uFFFD');
      ++p;
      continue;
    }
    f(cp);
    p += extra + 1;
  }
}

inline bool is_ascii(std::string_view s) {
  unsigned char any = 0;
  for (char c : s) any |= static_cast<unsigned char>(c);
  return any < 0x80;
}

// Number of UTF-16 code units `utf8` needs.
std::size_t utf16_length(std::string_view utf8);
// Number of characters (one byte each in code page 1250).
std::size_t code_point_count(std::string_view utf8);

// `utf8` written as UTF-16LE at `out`, which has room for twice its bytes (the most it can
// take); gives the bytes written. One pass: the text is measured as it is written.
std::size_t write_utf16le(std::uint8_t* out, std::string_view utf8);
// `utf8` written in code page 1250 at `out`, which has room for its bytes; gives the bytes
// written.
std::size_t write_cp1250(std::uint8_t* out, std::string_view utf8);

std::u16string utf8_to_utf16(std::string_view utf8);
void append_utf16le(std::string& out, std::string_view utf8);
std::string utf16le_to_utf8(std::span<const std::uint8_t> bytes);

// The code page 1250 byte for a character; '?' when the code page lacks it.
std::uint8_t to_cp1250(char32_t cp);
// Code page 1250 text as UTF-8; a byte the code page leaves unassigned becomes U+FFFD.
std::string cp1250_to_utf8(std::span<const std::uint8_t> bytes);

}  // namespace erpsim::tds
