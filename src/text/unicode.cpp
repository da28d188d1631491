#include "text/unicode.h"

#include <bit>
#include <cstdint>
#include <cstring>

namespace text {
namespace {

char* put_utf8(char* p, char32_t cp) {
  if (cp < 0x800) {
    *p++ = static_cast<char>(0xC0 | (cp >> 6));
    *p++ = static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    *p++ = static_cast<char>(0xE0 | (cp >> 12));
    *p++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *p++ = static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    *p++ = static_cast<char>(0xF0 | (cp >> 18));
    *p++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    *p++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *p++ = static_cast<char>(0x80 | (cp & 0x3F));
  }
  return p;
}

constexpr std::uint32_t kEveryByte = 0x01010101u;

// Whether one of the four bytes of `word` is `byte` (the classic zero-byte test).
constexpr bool holds(std::uint32_t word, unsigned char byte) {
  const std::uint32_t v = word ^ (kEveryByte * byte);
  return ((v - kEveryByte) & ~v & (kEveryByte << 7)) != 0;
}

char line_safe(char16_t unit) {
  switch (unit) {
    case u'\n': return ' ';
    case u'\r': case u';': return ',';
    default: return static_cast<char>(unit);
  }
}

// Writes the unit at `p` (with the next one, for a surrogate pair); advances `p`.
template <bool LineSafe>
char* put_unit(char* to, const char16_t*& p, const char16_t* end) {
  const char16_t u = *p++;
  if (u < 0x80) {
    *to++ = LineSafe ? line_safe(u) : static_cast<char>(u);
    return to;
  }
  if (u < 0xD800 || u > 0xDFFF) return put_utf8(to, u);
  if (u <= 0xDBFF && p != end && *p >= 0xDC00 && *p <= 0xDFFF) {
    return put_utf8(to, 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (*p++ - 0xDC00));
  }
  return put_utf8(to, kReplacementCharacter);
}

template <bool LineSafe>
char* write(char* to, std::u16string_view from) {
  const char16_t* p = from.data();
  const char16_t* const end = p + from.size();
  if constexpr (std::endian::native == std::endian::little) {
    // Four units at a time. Four ASCII units, as most exported text is, have their low
    // bytes packed into one word, stored at once when none needs replacing; any other four
    // are written one by one.
    while (end - p >= 4) {
      std::uint64_t units;
      std::memcpy(&units, p, sizeof units);
      if ((units & 0xFF80FF80FF80FF80u) == 0) {
        units = (units | (units >> 8)) & 0x0000FFFF0000FFFFu;
        const auto bytes = static_cast<std::uint32_t>(units | (units >> 16));
        if (!LineSafe || !(holds(bytes, '\n') || holds(bytes, '\r') || holds(bytes, ';'))) {
          std::memcpy(to, &bytes, sizeof bytes);
          to += 4;
          p += 4;
          continue;
        }
      }
      for (const char16_t* const stop = p + 4; p < stop;) to = put_unit<LineSafe>(to, p, end);
    }
  }
  while (p != end) to = put_unit<LineSafe>(to, p, end);
  return to;
}

}  // namespace

Utf8Character decode_utf8(std::string_view utf8) noexcept {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(utf8[i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return {lead, 1, true};
  // The length the lead byte announces; the range of the second byte that keeps the form
  // shortest, below the surrogates and within U+10FFFF.
  std::size_t announced;
  char32_t code;
  unsigned char low = 0x80, high = 0xBF;
  bool valid = true;
  if (lead >= 0xC0 && lead <= 0xDF) {
    announced = 2, code = lead & 0x1F, valid = lead >= 0xC2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    announced = 3, code = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF7) {
    announced = 4, code = lead & 0x07, valid = lead <= 0xF4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return {kReplacementCharacter, 1, false};  // a continuation byte, or no lead byte of UTF-8
  }
  std::size_t length = 1;
  while (length < announced && length < utf8.size() && (byte(length) & 0xC0) == 0x80) {
    if (length == 1 && (byte(1) < low || byte(1) > high)) valid = false;
    code = code << 6 | (byte(length) & 0x3F);
    ++length;
  }
  if (!valid || length < announced) return {kReplacementCharacter, length, false};
  return {code, length, true};
}

bool is_valid_utf8(std::string_view bytes) noexcept {
  while (!bytes.empty()) {
    // Eight bytes at a time while they are ASCII, as most of a batch is.
    std::uint64_t word;
    if (bytes.size() >= sizeof word) {
      std::memcpy(&word, bytes.data(), sizeof word);
      if ((word & 0x8080808080808080u) == 0) {
        bytes.remove_prefix(sizeof word);
        continue;
      }
    }
    if (static_cast<unsigned char>(bytes[0]) < 0x80) {
      bytes.remove_prefix(1);
      continue;
    }
    const Utf8Character c = decode_utf8(bytes);
    if (!c.valid) return false;
    bytes.remove_prefix(c.length);
  }
  return true;
}

std::size_t utf16_length(std::string_view text) noexcept {
  std::size_t units = 0;
  for (unsigned char c : text) {
    if ((c & 0xC0) != 0x80) ++units;  // the first byte of a character
    if (c >= 0xF0) ++units;           // four bytes: a surrogate pair
  }
  return units;
}

char16_t* write_utf16(char16_t* to, std::string_view from) noexcept {
  while (!from.empty()) {
    const auto first = static_cast<unsigned char>(from[0]);
    if (first < 0x80) {
      *to++ = first;
      from.remove_prefix(1);
      continue;
    }
    const Utf8Character c = decode_utf8(from);
    from.remove_prefix(c.length);
    if (c.code < 0x10000) {
      *to++ = static_cast<char16_t>(c.code);
    } else {
      const char32_t v = c.code - 0x10000;
      *to++ = static_cast<char16_t>(0xD800 + (v >> 10));
      *to++ = static_cast<char16_t>(0xDC00 + (v & 0x3FF));
    }
  }
  return to;
}

std::u16string utf16_from_utf8(std::string_view utf8) {
  std::u16string out(utf8.size(), u'\0');
  out.resize(static_cast<std::size_t>(write_utf16(out.data(), utf8) - out.data()));
  return out;
}

char* write_utf8(char* to, std::u16string_view from) noexcept { return write<false>(to, from); }

char* write_utf8_line_safe(char* to, std::u16string_view from) noexcept { return write<true>(to, from); }

std::string utf8_from_utf16(std::u16string_view utf16) {
  std::string out(kMostUtf8BytesPerUnit * utf16.size(), '\0');
  out.resize(static_cast<std::size_t>(write_utf8(out.data(), utf16) - out.data()));
  return out;
}

}  // namespace text
