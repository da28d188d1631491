// Comparisons of names that the outside world compares without regard to letter case.
#pragma once

#include <string_view>

namespace text {

// True when `a` and `b` differ at most in the case of ASCII letters, as ODBC driver names,
// host names and SQL Server instance names are compared. Whatever the process's locale.
bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) noexcept;

}  // namespace text
