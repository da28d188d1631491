// The query text of a list action.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// "select " + (Sloupce or "*") + " From " + From [+ " Where " + Podminka]; nothing quoted.
std::string CreateSelect(std::string_view Sloupce, std::string_view From, std::string_view Podminka);

// The time condition for -t `t`: rows changed after t, the database's clock taken as lying
// 7200 s ahead of Unix time ("[CasAktualizace]>'19700101 02:00:00'" for 0). Empty for a
// negative t (no -t given). A t beyond the year 9999 gives the last second of that year.
std::string TimeCondition(std::int64_t t);
