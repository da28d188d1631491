// UTF-8 to and from UTF-16LE and code page 1250, replacing what cannot be read or written.

#include "tds/text_codec.h"

#include <array>
#include <bit>
#include <cstring>

namespace erpsim::tds {

namespace {

// Unicode of bytes 0x80..0xFF in code page 1250; 0 marks an unassigned byte.
constexpr std::array<char16_t, 128> kCp1250High = {
    0x20AC, 0x0000, 0x201A, 0x0000, 0x201E, 0x2026, 0x2020, 0x2021, 0x0000, 0x2030, 0x0160, 0x2039,
    0x015A, 0x0164, 0x017D, 0x0179, 0x0000, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x0000, 0x2122, 0x0161, 0x203A, 0x015B, 0x0165, 0x017E, 0x017A, 0x00A0, 0x02C7, 0x02D8, 0x0141,
    0x00A4, 0x0104, 0x00A6, 0x00A7, 0x00A8, 0x00A9, 0x015E, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x017B,
    0x00B0, 0x00B1, 0x02DB, 0x0142, 0x00B4, 0x00B5, 0x00B6, 0x00B7, 0x00B8, 0x0105, 0x015F, 0x00BB,
    0x013D, 0x02DD, 0x013E, 0x017C, 0x0154, 0x00C1, 0x00C2, 0x0102, 0x00C4, 0x0139, 0x0106, 0x00C7,
    0x010C, 0x00C9, 0x0118, 0x00CB, 0x011A, 0x00CD, 0x00CE, 0x010E, 0x0110, 0x0143, 0x0147, 0x00D3,
    0x00D4, 0x0150, 0x00D6, 0x00D7, 0x0158, 0x016E, 0x00DA, 0x0170, 0x00DC, 0x00DD, 0x0162, 0x00DF,
    0x0155, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x013A, 0x0107, 0x00E7, 0x010D, 0x00E9, 0x0119, 0x00EB,
    0x011B, 0x00ED, 0x00EE, 0x010F, 0x0111, 0x0144, 0x0148, 0x00F3, 0x00F4, 0x0151, 0x00F6, 0x00F7,
    0x0159, 0x016F, 0x00FA, 0x0171, 0x00FC, 0x00FD, 0x0163, 0x02D9};

// Reverse of kCp1250High for the characters below U+0300 and the few above, built once.
struct Cp1250Reverse {
  std::array<std::uint8_t, 0x300> low{};
  Cp1250Reverse() {
    for (std::size_t i = 0; i < kCp1250High.size(); ++i) {
      char16_t u = kCp1250High[i];
      if (u != 0 && u < low.size()) low[u] = static_cast<std::uint8_t>(0x80 + i);
    }
  }
};

}  // namespace

std::uint8_t to_cp1250(char32_t cp) {
  if (cp < 0x80) return static_cast<std::uint8_t>(cp);
  static const Cp1250Reverse reverse;
  if (cp < reverse.low.size()) {
    std::uint8_t b = reverse.low[cp];
    return b != 0 ? b : '?';
  }
  for (std::size_t i = 0; i < kCp1250High.size(); ++i) {
    if (kCp1250High[i] == cp) return static_cast<std::uint8_t>(0x80 + i);
  }
  return '?';
}

std::string cp1250_to_utf8(std::span<const std::uint8_t> bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::uint8_t b : bytes) {
    const char16_t u = b < 0x80 ? b : kCp1250High[b - 0x80] != 0 ? kCp1250High[b - 0x80] : u'\uFFFD';
    if (u < 0x80) {
      out += static_cast<char>(u);
    } else if (u < 0x800) {
      out += static_cast<char>(0xC0 | (u >> 6));
      out += static_cast<char>(0x80 | (u & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (u >> 12));
      out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (u & 0x3F));
    }
  }
  return out;
}

std::size_t utf16_length(std::string_view utf8) {
  if (is_ascii(utf8)) return utf8.size();
  std::size_t n = 0;
  for_each_code_point(utf8, [&](char32_t cp) { n += cp >= 0x10000 ? 2 : 1; });
  return n;
}

std::size_t code_point_count(std::string_view utf8) {
  if (is_ascii(utf8)) return utf8.size();
  std::size_t n = 0;
  for_each_code_point(utf8, [&](char32_t) { ++n; });
  return n;
}

namespace {

// The start of a two-byte UTF-8 sequence that is valid (for_each_code_point reads it so): all
// of Czech and the rest of Latin.
bool two_byte_sequence(const unsigned char* p, const unsigned char* end) {
  return p[0] >= 0xC2 && p[0] <= 0xDF && end - p >= 2 && (p[1] & 0xC0) == 0x80;
}

std::string_view rest(const unsigned char* p, const unsigned char* end) {
  return {reinterpret_cast<const char*>(p), static_cast<std::size_t>(end - p)};
}

// As write_utf16le, every character as for_each_code_point reads it. Kept out of
// write_utf16le's loop, which then needs fewer registers.
[[gnu::noinline]] std::size_t write_utf16le_slowly(std::uint8_t* out, std::string_view utf8) {
  std::uint8_t* const start = out;
  auto unit = [&out](char32_t u) {
    out[0] = static_cast<std::uint8_t>(u);
    out[1] = static_cast<std::uint8_t>(u >> 8);
    out += 2;
  };
  for_each_code_point(utf8, [&](char32_t cp) {
    if (cp >= 0x10000) {
      unit(0xD800 + ((cp - 0x10000) >> 10));
      unit(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      unit(cp);
    }
  });
  return static_cast<std::size_t>(out - start);
}

}  // namespace

namespace {

// One UTF-16 unit at `out`, least significant byte first: one store on a little-endian
// machine.
void put_unit(std::uint8_t* out, char16_t u) {
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(out, &u, 2);
  } else {
    out[0] = static_cast<std::uint8_t>(u);
    out[1] = static_cast<std::uint8_t>(u >> 8);
  }
}

}  // namespace

// ASCII and two-byte sequences in a loop of their own; from the first other character on, as
// for_each_code_point reads the text.
std::size_t write_utf16le(std::uint8_t* out, std::string_view utf8) {
  const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
  const auto* end = p + utf8.size();
  std::uint8_t* const start = out;
  for (; p < end; out += 2) {
    const char16_t c = *p;
    if (c < 0x80) {
      put_unit(out, c);
      ++p;
    } else if (two_byte_sequence(p, end)) {
      put_unit(out, static_cast<char16_t>((c & 0x1F) << 6 | (p[1] & 0x3F)));
      p += 2;
    } else {
      return static_cast<std::size_t>(out - start) + write_utf16le_slowly(out, rest(p, end));
    }
  }
  return static_cast<std::size_t>(out - start);
}

// ASCII copied eight bytes at a time while it lasts; from the first other character on, as
// for_each_code_point reads the text.
std::size_t write_cp1250(std::uint8_t* out, std::string_view utf8) {
  const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
  const auto* end = p + utf8.size();
  std::uint8_t* const start = out;
  for (std::uint64_t eight; end - p >= 8; p += 8, out += 8) {
    std::memcpy(&eight, p, 8);
    if ((eight & 0x8080'8080'8080'8080) != 0) break;
    std::memcpy(out, &eight, 8);
  }
  while (p < end && *p < 0x80) *out++ = *p++;
  if (p < end) for_each_code_point(rest(p, end), [&out](char32_t cp) { *out++ = to_cp1250(cp); });
  return static_cast<std::size_t>(out - start);
}

std::u16string utf8_to_utf16(std::string_view utf8) {
  std::u16string out;
  out.reserve(utf8.size());
  for_each_code_point(utf8, [&](char32_t cp) {
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  });
  return out;
}

void append_utf16le(std::string& out, std::string_view utf8) {
  for (char16_t u : utf8_to_utf16(utf8)) {
    out.push_back(static_cast<char>(u & 0xFF));
    out.push_back(static_cast<char>(u >> 8));
  }
}

std::string utf16le_to_utf8(std::span<const std::uint8_t> bytes) {
  std::string out;
  out.reserve(bytes.size() / 2);
  auto put = [&](char32_t cp) {
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  };
  std::size_t units = bytes.size() / 2;
  for (std::size_t i = 0; i < units; ++i) {
    char32_t u = bytes[2 * i] | (bytes[2 * i + 1] << 8);
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units) {
      char32_t lo = bytes[2 * i + 2] | (bytes[2 * i + 3] << 8);
      if (lo >= 0xDC00 && lo <= 0xDFFF) {
        put(0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00));
        ++i;
        continue;
      }
    }
    put(u >= 0xD800 && u <= 0xDFFF ? U'\uFFFD' : u);
  }
  if (bytes.size() % 2 != 0) put(U'\uFFFD');
  return out;
}

}  // namespace erpsim::tds
