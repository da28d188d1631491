// datetime and smalldatetime from and to numbers of days since 1900-01-01.

#include "engine/values/date_time_numbers.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace erpsim {

namespace {

constexpr std::int64_t kTicksPerDay = 300LL * 86400;  // datetime counts 1/300 s
// The ranges of the types in days: 1753-01-01 to 9999-12-31, 1900-01-01 to 2079-06-06.
constexpr std::int64_t kFirstDatetimeDay = -53690, kLastDatetimeDay = 2958463;
constexpr std::int64_t kLastSmallDatetimeDay = 65535;

// Days since 1970-01-01 of a civil date, and back (the proleptic Gregorian calendar).
std::int64_t days_from_civil(std::int64_t y, int m, int d) {
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

void civil_from_days(std::int64_t z, int& y, int& m, int& d) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

const std::int64_t kDay1900 = days_from_civil(1900, 1, 1);

// The whole days and the 1/300 s ticks of the day of a canonical datetime text.
void day_and_ticks(std::string_view c, std::int64_t& day, std::int64_t& ticks) {
  const auto number = [&](std::size_t at, std::size_t n) { return std::atoi(std::string(c.substr(at, n)).c_str()); };
  day = days_from_civil(number(0, 4), number(5, 2), number(8, 2)) - kDay1900;
  const std::int64_t seconds = number(11, 2) * 3600LL + number(14, 2) * 60LL + number(17, 2);
  const std::int64_t fraction = c.size() >= 27 ? number(20, 7) : 0;  // 100 ns units
  ticks = seconds * 300 + (fraction * 3 + 50000) / 100000;
}

[[noreturn]] void out_of_range(SqlType to) {
  throw SqlError(8115, "Arithmetic overflow error converting expression to data type " + type_name(to) + ".");
}

}  // namespace

bool counts_days(SqlType t) { return t == SqlType::DateTime || t == SqlType::SmallDateTime; }

void check_date_number_conversion(const TypeInfo& from, const TypeInfo& to, bool implicit) {
  const bool to_number = is_datetime(from.type) && is_numeric(to.type);
  if (!to_number && !(is_numeric(from.type) && is_datetime(to.type))) return;
  const std::string types = type_name(from.type) + " to " + type_name(to.type);
  if (counts_days(to_number ? from.type : to.type)) {
    if (to_number && implicit)
      throw SqlError(257, "Implicit conversion from data type " + types + " is not allowed. Use the CONVERT function to run this query.");
  } else if (implicit) {
    throw SqlError(206, "Operand type clash: " + type_name(from.type) + " is incompatible with " + type_name(to.type));
  } else {
    throw SqlError(529, "Explicit conversion from data type " + types + " is not allowed.");
  }
}

std::string datetime_from_days(double days, SqlType to) {
  if (!std::isfinite(days) || std::fabs(days) > 1e7) out_of_range(to);
  std::int64_t day = static_cast<std::int64_t>(std::floor(days));
  std::int64_t ticks = std::llround((days - static_cast<double>(day)) * kTicksPerDay);
  if (ticks == kTicksPerDay) ++day, ticks = 0;
  const std::int64_t first = to == SqlType::DateTime ? kFirstDatetimeDay : 0;
  const std::int64_t last = to == SqlType::DateTime ? kLastDatetimeDay : kLastSmallDatetimeDay;
  if (day < first || day > last) out_of_range(to);
  int y, m, d;
  civil_from_days(day + kDay1900, y, m, d);
  const std::int64_t units = ticks * 100000 / 3;  // 100 ns; the type's own rounding follows
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02lld:%02lld:%02lld.%07lld", y, m, d,
                static_cast<long long>(units / 36000000000LL), static_cast<long long>(units / 600000000 % 60),
                static_cast<long long>(units / 10000000 % 60), static_cast<long long>(units % 10000000));
  std::string canonical;
  if (parse_datetime_text(text, to, DateFormat::ymd, canonical) != DateText::Valid) out_of_range(to);
  return canonical;
}

double days_of_datetime(std::string_view canonical) {
  std::int64_t day, ticks;
  day_and_ticks(canonical, day, ticks);
  return static_cast<double>(day) + static_cast<double>(ticks) / kTicksPerDay;
}

std::int64_t whole_days_of_datetime(std::string_view canonical) {
  std::int64_t day, ticks;
  day_and_ticks(canonical, day, ticks);
  return day + (ticks >= kTicksPerDay / 2 ? 1 : 0);
}

}  // namespace erpsim
