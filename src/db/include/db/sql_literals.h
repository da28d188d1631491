// values written into T-SQL texts as literals. Pure functions.
#pragma once

#include <string>
#include <string_view>

#include "text/date_time.h"

namespace db {

// text::format_date_time between single quotes: '20240131 14:05:09'.
std::string quoted_date_time(text::DateTime value);

// A Unicode string literal that SQL Server reads back as `value`: N'...' with every single
// quote doubled, and a backslash that stands right before a line break (CR or LF) followed by
// a line continuation (backslash, CR LF), which the server drops.
std::string n_quoted(std::string_view value);

}  // namespace db
