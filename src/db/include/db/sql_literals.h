// values written into T-SQL texts as literals. Pure functions.
#pragma once

#include <string>
#include <string_view>

#include "text/date_time.h"

namespace db {

// text::format_date_time between single quotes: '20240131 14:05:09'.
std::string quoted_date_time(text::DateTime value);

// A Unicode string literal: N'...' with every single quote doubled.
std::string n_quoted(std::string_view value);

}  // namespace db
