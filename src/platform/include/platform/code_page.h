// Conversion between character sets (iconv; on Windows MultiByteToWideChar and
// WideCharToMultiByte), and the character set of the user's locale.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// Adopts the character set of the user's locale (LANG, LC_ALL, LC_CTYPE) for the whole
// process. Call once at start. Where that set is UTF-8 (or C's ASCII), the locale itself is
// loaded only by load_user_locale().
void init_locale() noexcept;

// Loads the user's locale for the process's character functions, once. Call before the
// first library that may depend on it is loaded (the ODBC driver), while no other thread
// runs.
void load_user_locale() noexcept;

// The character set of the current locale as iconv names it ("UTF-8", "ISO-8859-2", ...).
// The C/POSIX locale gives "UTF-8": it is plain ASCII, and UTF-8 is what the program holds.
// On Windows the system's ANSI code page ("CP1250"; "UTF-8" for code page 65001).
std::string locale_charset();

// True for names that denote UTF-8 ("UTF-8", "utf8", ...).
bool is_utf8_charset(std::string_view charset) noexcept;

// One conversion between two sets. Movable, not copyable. Names as iconv knows them; on
// Windows "UTF-8", "UTF-16LE", "UTF-16BE", "CPnnnn", "windows-nnnn", "ISO-8859-n", "US-ASCII".
class CodePageConverter {
 public:
  // Throws std::runtime_error when the system cannot convert between the two sets.
  CodePageConverter(const std::string& from, const std::string& to);
  ~CodePageConverter();
  CodePageConverter(CodePageConverter&& other) noexcept;
  CodePageConverter& operator=(CodePageConverter&& other) noexcept;
  CodePageConverter(const CodePageConverter&) = delete;
  CodePageConverter& operator=(const CodePageConverter&) = delete;

  // Appends the conversion of `in` to `out`. Input that is no text in its set (a broken
  // UTF-8 sequence, an unpaired surrogate, a byte the set does not define) becomes U+FFFD, as
  // wherever text is decoded (text/unicode.h); a character the target set lacks becomes one
  // "?" (U+FFFD too, in a set without it). Nothing else is lost. Never throws except
  // std::bad_alloc.
  void convert_append(std::string_view in, std::string& out);
  std::string convert(std::string_view in);

 private:
#ifdef _WIN32
  unsigned from_;  // code page numbers
  unsigned to_;
#else
  void* cd_;
  unsigned unit_;  // input code unit in bytes: 2 for UTF-16, else 1
  bool from_utf8_;
  std::string replacement_;          // "?" in the target set
  std::string broken_replacement_;   // U+FFFD in the target set, or replacement_
#endif
};

}  // namespace platform
