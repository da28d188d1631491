// The query text of a list action.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "main/action.h"

namespace app {

// "select " + (columns or "*") + " view " + view [+ " Where " + condition]; nothing quoted.
std::string make_select(std::string_view columns, std::string_view view, std::string_view condition);

// The time condition for -t `t`: rows changed after t, the database's clock taken as lying
// 7200 s ahead of Unix time ("[CasAktualizace]>'19700101 02:00:00'" for 0). Empty for a
// negative t (no -t given). A t beyond the year 9999 gives the last second of that year.
std::string time_condition(std::int64_t t);

// The query of list action `action` for -t `since` (-1: not given), filtered as the action
// uses -t.
std::string list_query(Action action, std::int64_t since);

}  // namespace app
