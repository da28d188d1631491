// datetime and smalldatetime as numbers: SQL Server keeps them as days since 1900-01-01 (the
// fraction being the time of day), so numbers convert to them and they to numbers. date, time
// and datetime2 are no numbers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/values/types.h"

namespace erpsim {

// datetime and smalldatetime: the types that count days.
bool counts_days(SqlType t);

// Refuses a conversion between a number and a date or time type that SQL Server does not make:
// date, time and datetime2 are no numbers (529 when CAST or CONVERT asks, 206 otherwise), and
// a datetime or smalldatetime becomes a number only when asked (257). Nothing for any other.
void check_date_number_conversion(const TypeInfo& from, const TypeInfo& to, bool implicit);

// The canonical text of `days` as a value of `to` (datetime or smalldatetime), rounded to the
// type's precision. Throws SqlError 8115 for a number outside the type's range.
std::string datetime_from_days(double days, SqlType to);

// The days since 1900-01-01 that a canonical datetime or smalldatetime text stands for,
// exact to the type's 1/300 s (datetime) or minute (smalldatetime).
double days_of_datetime(std::string_view canonical);
// The same, rounded to whole days as a conversion to an integer rounds: from noon on, the
// next day.
std::int64_t whole_days_of_datetime(std::string_view canonical);

}  // namespace erpsim
