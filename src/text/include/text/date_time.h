// The date-time of the ERP world: days since 30 December 1899 as a double; the integer part
// is the day, the fraction the time of day. Its text forms are fixed: no regional setting
// changes them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace text {

using DateTime = double;

// Days from 1899-12-30 to 1970-01-01.
inline constexpr double kUnixEpochDays = 25569.0;

struct DateTimeParts {
  int year = 1899, month = 12, day = 30;
  int hour = 0, minute = 0, second = 0, millisecond = 0;
};

// The value for a calendar date and time, or nothing when the date does not exist (30
// February) or a part is out of range (hour 24, ...). Years 1 to 9999.
std::optional<DateTime> encode_date_time(const DateTimeParts& parts);

// The calendar parts of `value`, the time of day rounded to the nearest millisecond (so
// 23:59:59.9996 becomes 00:00:00.000 of the next day). Values outside the years 1 to 9999
// are taken as the nearest end of that range; NaN and infinities as 0.
DateTimeParts decode_date_time(DateTime value);

// Seconds since 1970-01-01 00:00:00, no time-zone conversion.
DateTime date_time_from_unix(std::int64_t seconds);
// The inverse, rounded to the nearest second.
std::int64_t unix_from_date_time(DateTime value);

// yyyymmdd hh:nn:ss, the time of day rounded to the millisecond first.
std::string format_date_time(DateTime value);

// Parses "yyyymmdd", "hh:nn:ss", "yyyymmdd hh:nn:ss" or "yyyymmdd hh:nn:ss.zzz" (years 1 to
// 3999); `fallback` for anything else, including dates that do not exist. Never throws.
DateTime parse_date_time(std::string_view date_time_text, DateTime fallback);

}  // namespace text
