#include "db/odbc/wide_text.h"

#include "text/unicode.h"

static_assert(sizeof(SQLWCHAR) == sizeof(char16_t), "the ODBC layer expects UTF-16 SQLWCHAR");

namespace odbc {

WideText to_wide(std::string_view utf8) {
  WideText out(utf8.size(), SQLWCHAR{0});
  auto* begin = reinterpret_cast<char16_t*>(out.data());
  out.resize(static_cast<std::size_t>(text::write_utf16(begin, utf8) - begin));
  return out;
}

void append_from_wide(std::string& out, const SQLWCHAR* text, std::size_t length) {
  const std::size_t start = out.size();
  out.resize(start + text::kMostUtf8BytesPerUnit * length);
  char* end = text::write_utf8(out.data() + start, std::u16string_view(reinterpret_cast<const char16_t*>(text), length));
  out.resize(static_cast<std::size_t>(end - out.data()));
}

std::string from_wide(const SQLWCHAR* text, std::size_t length) {
  std::string out;
  out.reserve(length);
  append_from_wide(out, text, length);
  return out;
}

}  // namespace odbc
