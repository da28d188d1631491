// UTF-8 (the program's text) to and from SQLWCHAR, which is UTF-16 with unixODBC and on
// Windows, by the program's codec (text/unicode.h): bad input becomes U+FFFD rather than
// failing, so that the server gets a visible replacement instead of a shortened text.
#pragma once

#include "db/odbc/odbc_api.h"

#include <string>
#include <string_view>

namespace odbc {

using WideText = std::basic_string<SQLWCHAR>;
using WideTextView = std::basic_string_view<SQLWCHAR>;

WideText to_wide(std::string_view utf8);
std::string from_wide(const SQLWCHAR* text, std::size_t length);
inline std::string from_wide(const WideText& text) { return from_wide(text.data(), text.size()); }
// Appends instead of returning, so that a reader can reuse one buffer.
void append_from_wide(std::string& out, const SQLWCHAR* text, std::size_t length);

}  // namespace odbc
