#include "platform/code_page.h"

#include <windows.h>

#include <stdexcept>

#include "platform/windows_text.h"
#include "text/unicode.h"

namespace platform {

namespace {

constexpr unsigned kUtf8 = CP_UTF8;
constexpr unsigned kUtf16Le = 1200;
constexpr unsigned kUtf16Be = 1201;

std::string key_of(std::string_view name) {
  std::string s;
  for (char c : name)
    if (c != '-' && c != '_') s += static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
  return s;
}

bool all_digits(std::string_view s) { return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos; }

// The code page of a set name, 0 for a name that denotes none.
unsigned code_page_of(std::string_view name) {
  const std::string key = key_of(name);
  if (key == "UTF8") return kUtf8;
  if (key == "UTF16" || key == "UTF16LE") return kUtf16Le;
  if (key == "UTF16BE") return kUtf16Be;
  if (key == "ASCII" || key == "USASCII" || key == "ANSIX3.41968") return 20127;
  if (key == "LATIN1") return 28591;
  if (key == "LATIN2") return 28592;
  for (std::string_view prefix : {"CP", "WINDOWS", "IBM"}) {
    if (key.rfind(prefix, 0) == 0 && all_digits(std::string_view(key).substr(prefix.size())) &&
        key.size() - prefix.size() <= 5)
      return static_cast<unsigned>(std::stoul(key.substr(prefix.size())));
  }
  if (key.rfind("ISO8859", 0) == 0 && all_digits(std::string_view(key).substr(7)) && key.size() <= 9) {
    const unsigned part = static_cast<unsigned>(std::stoul(key.substr(7)));
    if (part >= 1 && part <= 15 && part != 12) return 28590 + part;
  }
  return 0;
}

unsigned checked_code_page(const std::string& name, const std::string& from, const std::string& to) {
  const unsigned cp = code_page_of(name);
  if (cp == kUtf8 || cp == kUtf16Le || cp == kUtf16Be || (cp != 0 && IsValidCodePage(cp))) return cp;
  throw std::runtime_error("No conversion from " + from + " to " + to);
}

// The UTF-16 units of `in`; an odd last byte is no unit and becomes U+FFFD.
std::wstring utf16_units(std::string_view in, bool big_endian) {
  std::wstring units;
  units.reserve(in.size() / 2 + 1);
  for (std::size_t i = 0; i + 1 < in.size(); i += 2) {
    const auto a = static_cast<unsigned char>(in[i]);
    const auto b = static_cast<unsigned char>(in[i + 1]);
    units += static_cast<wchar_t>(big_endian ? (a << 8) | b : (b << 8) | a);
  }
  if (in.size() % 2 != 0) units += static_cast<wchar_t>(text::kReplacementCharacter);
  return units;
}

void encode_utf16(std::wstring_view in, bool big_endian, std::string& out) {
  for (wchar_t u : in) {
    const char hi = static_cast<char>((u >> 8) & 0xFF);
    const char lo = static_cast<char>(u & 0xFF);
    out += big_endian ? hi : lo;
    out += big_endian ? lo : hi;
  }
}

}  // namespace

void init_locale() noexcept {
  // The CRT's locale plays no part: every conversion names its code page.
}

void load_user_locale() noexcept {}

bool is_utf8_charset(std::string_view charset) noexcept {
  try {
    return code_page_of(charset) == kUtf8;
  } catch (...) {
    return false;
  }
}

std::string locale_charset() {
  const unsigned acp = GetACP();
  return acp == kUtf8 ? "UTF-8" : "CP" + std::to_string(acp);
}

CodePageConverter::CodePageConverter(const std::string& from, const std::string& to)
    : from_(checked_code_page(from, from, to)), to_(checked_code_page(to, from, to)) {}

CodePageConverter::~CodePageConverter() = default;
CodePageConverter::CodePageConverter(CodePageConverter&& other) noexcept = default;
CodePageConverter& CodePageConverter::operator=(CodePageConverter&& other) noexcept = default;

void CodePageConverter::convert_append(std::string_view in, std::string& out) {
  if (in.empty()) return;
  // The input as UTF-16, bad input replaced by the codec (text/unicode.h) as everywhere.
  std::wstring wide;
  if (from_ == kUtf8) {
    wide = to_wide(in);
  } else if (from_ == kUtf16Le || from_ == kUtf16Be) {
    const std::string utf8 = from_wide(utf16_units(in, from_ == kUtf16Be));
    if (to_ == kUtf8) {
      out += utf8;
      return;
    }
    wide = to_wide(utf8);
  } else {
    // A byte the code page does not define is mapped by the system's own table.
    const int size = static_cast<int>(in.size());
    const int n = MultiByteToWideChar(from_, 0, in.data(), size, nullptr, 0);
    wide.resize(static_cast<std::size_t>(n));
    if (n > 0) MultiByteToWideChar(from_, 0, in.data(), size, wide.data(), n);
  }

  if (to_ == kUtf16Le || to_ == kUtf16Be) {
    encode_utf16(wide, to_ == kUtf16Be, out);
    return;
  }
  if (to_ == kUtf8) {
    out += from_wide(wide);
    return;
  }
  // One "?" for a character outside the set, never a look-alike ("e" for "ě") as the
  // system's best-fit tables would give; a surrogate pair is one character.
  std::wstring single;
  single.reserve(wide.size());
  for (std::size_t i = 0; i < wide.size(); ++i) {
    const bool pair = wide[i] >= 0xD800 && wide[i] <= 0xDBFF && i + 1 < wide.size();
    single += pair ? L'?' : wide[i];
    if (pair) ++i;
  }
  const int size = static_cast<int>(single.size());
  const int n = WideCharToMultiByte(to_, WC_NO_BEST_FIT_CHARS, single.data(), size, nullptr, 0, "?", nullptr);
  if (n <= 0) return;
  const std::size_t start = out.size();
  out.resize(start + static_cast<std::size_t>(n));
  WideCharToMultiByte(to_, WC_NO_BEST_FIT_CHARS, single.data(), size, out.data() + start, n, "?", nullptr);
}

std::string CodePageConverter::convert(std::string_view in) {
  std::string out;
  convert_append(in, out);
  return out;
}

}  // namespace platform
