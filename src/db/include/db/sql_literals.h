// values written into T-SQL texts as literals, and the loosely typed value of the database
// calls. Pure functions.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "text/date_time.h"

namespace db {

// SQL NULL, as a value of Variant.
struct SqlNull {
  bool operator==(const SqlNull&) const = default;
};

// A loosely typed value (a column read by Session::select_into): std::monostate when
// unassigned.
using Variant = std::variant<std::monostate, SqlNull, std::string, std::int64_t, double, bool>;

// text::format_date_time between single quotes: '20240131 14:05:09'.
std::string quoted_date_time(text::DateTime value);

// A Unicode string literal: N'...' with every single quote doubled.
std::string n_quoted(std::string_view value);

}  // namespace db
