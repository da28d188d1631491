#include "platform/code_page.h"

#include <iconv.h>
#include <langinfo.h>

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <stdexcept>
#include <utility>

#include "text/unicode.h"

namespace platform {

namespace {

const iconv_t kInvalid = reinterpret_cast<iconv_t>(-1);

std::string normalised(std::string_view name) {
  std::string s;
  for (char c : name)
    if (c != '-' && c != '_') s += static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
  return s;
}

// The UTF-8 character `utf8` converted by `from_utf8`; empty when the target lacks it.
std::string converted_character(iconv_t from_utf8, std::string_view utf8) {
  iconv(from_utf8, nullptr, nullptr, nullptr, nullptr);
  std::string in(utf8);
  char out[16];
  char* src = in.data();
  char* dst = out;
  std::size_t src_left = in.size(), dst_left = sizeof out;
  const bool done = iconv(from_utf8, &src, &src_left, &dst, &dst_left) != static_cast<std::size_t>(-1);
  return done ? std::string(out, sizeof out - dst_left) : std::string();
}

// The locale the C library takes for LC_CTYPE from the environment: the first of LC_ALL,
// LC_CTYPE and LANG that is set and not empty.
std::string_view ctype_locale_name() noexcept {
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0') return value;
  }
  return {};
}

// Whether the locale `name` gives UTF-8 output whether or not it is installed: C and POSIX
// are ASCII, which is output as UTF-8, and so is a missing locale (the C library then keeps C).
bool gives_utf8_output(std::string_view name) noexcept {
  if (name.empty() || name == "C" || name == "POSIX") return true;
  const std::size_t dot = name.find('.');
  if (dot == std::string_view::npos) return false;
  const std::string_view codeset = name.substr(dot + 1, name.find('@', dot) - dot - 1);
  return is_utf8_charset(codeset);
}

}  // namespace

// The character set is all the program takes from the locale: numbers and messages keep the
// C forms, and loading one locale category is cheaper than thirteen.
void load_user_locale() noexcept {
  static const bool loaded = std::setlocale(LC_CTYPE, "") != nullptr;
  (void)loaded;
}

// Loading a locale reads several files (the locale archive, locale.alias, the character
// set's tables); where the output is UTF-8 either way it waits for load_user_locale(), which
// a run refused at the command line never reaches.
void init_locale() noexcept {
  if (!gives_utf8_output(ctype_locale_name())) load_user_locale();
}

bool is_utf8_charset(std::string_view charset) noexcept {
  try {
    return normalised(charset) == "UTF8";
  } catch (...) {
    return false;
  }
}

std::string locale_charset() {
  std::string cs = nl_langinfo(CODESET);
  auto n = normalised(cs);
  if (cs.empty() || n == "ANSIX3.41968" || n == "ASCII" || n == "USASCII") return "UTF-8";
  return cs;
}

CodePageConverter::CodePageConverter(const std::string& from, const std::string& to)
    : cd_(iconv_open(to.c_str(), from.c_str())),
      unit_(normalised(from).rfind("UTF16", 0) == 0 ? 2 : 1),
      from_utf8_(is_utf8_charset(from)) {
  if (cd_ == kInvalid) throw std::runtime_error("No conversion from " + from + " to " + to);
  // The replacements in the target set: two bytes in UTF-16, where a lone byte would shift
  // every character after it.
  iconv_t from_utf8 = iconv_open(to.c_str(), "UTF-8");
  if (from_utf8 != kInvalid) {
    replacement_ = converted_character(from_utf8, "?");
    broken_replacement_ = converted_character(from_utf8, "\xEF\xBF\xBD");
    iconv_close(from_utf8);
  }
  if (replacement_.empty()) replacement_ = "?";
  if (broken_replacement_.empty()) broken_replacement_ = replacement_;
}

CodePageConverter::~CodePageConverter() {
  if (cd_ != kInvalid) iconv_close(static_cast<iconv_t>(cd_));
}

CodePageConverter::CodePageConverter(CodePageConverter&& other) noexcept
    : cd_(std::exchange(other.cd_, kInvalid)),
      unit_(other.unit_),
      from_utf8_(other.from_utf8_),
      replacement_(std::move(other.replacement_)),
      broken_replacement_(std::move(other.broken_replacement_)) {}

CodePageConverter& CodePageConverter::operator=(CodePageConverter&& other) noexcept {
  if (this != &other) {
    if (cd_ != kInvalid) iconv_close(static_cast<iconv_t>(cd_));
    cd_ = std::exchange(other.cd_, kInvalid);
    unit_ = other.unit_;
    from_utf8_ = other.from_utf8_;
    replacement_ = std::move(other.replacement_);
    broken_replacement_ = std::move(other.broken_replacement_);
  }
  return *this;
}

void CodePageConverter::convert_append(std::string_view in, std::string& out) {
  auto cd = static_cast<iconv_t>(cd_);
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char* src = const_cast<char*>(in.data());
  std::size_t src_left = in.size();
  std::size_t start = out.size();
  out.resize(start + in.size() + 16);
  std::size_t used = start;
  while (src_left > 0) {
    char* dst = out.data() + used;
    std::size_t dst_left = out.size() - used;
    std::size_t r = iconv(cd, &src, &src_left, &dst, &dst_left);
    used = out.size() - dst_left;
    if (r != static_cast<std::size_t>(-1)) break;
    if (errno == E2BIG) {
      out.resize(out.size() * 2 + 16);
      continue;
    }
    // EILSEQ (no text, or a character the target lacks) or EINVAL (cut short at the end).
    // Only UTF-8 input tells the two apart here; from another set, what the target lacks
    // gets U+FFFD's stand-in, which is "?" in every set without every character.
    std::size_t skip = unit_;
    bool broken = true;
    if (from_utf8_) {
      const text::Utf8Character c = text::decode_utf8(std::string_view(src, src_left));
      skip = c.length;
      broken = !c.valid;
    }
    if (skip > src_left || (errno == EINVAL && !from_utf8_)) skip = src_left;
    src += skip;
    src_left -= skip;
    const std::string& replacement = broken ? broken_replacement_ : replacement_;
    if (used + replacement.size() > out.size()) out.resize(out.size() * 2 + 16 + replacement.size());
    out.replace(used, replacement.size(), replacement);
    used += replacement.size();
  }
  // Flush any shift state (stateful targets only).
  for (;;) {
    char* dst = out.data() + used;
    std::size_t dst_left = out.size() - used;
    std::size_t r = iconv(cd, nullptr, nullptr, &dst, &dst_left);
    used = out.size() - dst_left;
    if (r != static_cast<std::size_t>(-1) || errno != E2BIG) break;
    out.resize(out.size() * 2 + 16);
  }
  out.resize(used);
}

std::string CodePageConverter::convert(std::string_view in) {
  std::string out;
  convert_append(in, out);
  return out;
}

}  // namespace platform
