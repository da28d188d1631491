#include "text/date_time.h"

#include "text/numbers.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace text {

namespace {

constexpr std::int64_t kMsPerDay = 86400000;

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void civil_from_days(std::int64_t z, int& year, int& month, int& day) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  year = static_cast<int>(static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2));
  month = static_cast<int>(m);
  day = static_cast<int>(d);
}

bool is_leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int days_in_month(int y, int m) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && is_leap(y) ? 29 : kDays[m - 1];
}

}  // namespace

std::optional<DateTime> encode_date_time(const DateTimeParts& p) {
  if (p.year < 1 || p.year > 9999 || p.month < 1 || p.month > 12 || p.day < 1 ||
      p.day > days_in_month(p.year, p.month) || p.hour < 0 || p.hour > 23 || p.minute < 0 ||
      p.minute > 59 || p.second < 0 || p.second > 59 || p.millisecond < 0 || p.millisecond > 999)
    return std::nullopt;
  double days = static_cast<double>(days_from_civil(p.year, static_cast<unsigned>(p.month),
                                                    static_cast<unsigned>(p.day))) +
                kUnixEpochDays;
  double time = (((p.hour * 60.0 + p.minute) * 60.0 + p.second) * 1000.0 + p.millisecond) /
                static_cast<double>(kMsPerDay);
  // Before 1899-12-30 the day counts down while the time of day still counts up.
  return days >= 0 ? days + time : days - time;
}

DateTimeParts decode_date_time(DateTime value) {
  // 0001-01-01 to the end of 9999-12-31; beyond, the day number would not fit the parts.
  constexpr double kFirst = -693593.0, kLast = 2958466.0 - 1.0 / kMsPerDay;
  if (!std::isfinite(value)) value = 0;
  value = std::clamp(value, kFirst, kLast);
  double whole = std::trunc(value);
  auto day_number = static_cast<std::int64_t>(whole);
  auto ms = static_cast<std::int64_t>(std::llround(std::fabs(value - whole) * kMsPerDay));
  if (ms >= kMsPerDay) {
    ms -= kMsPerDay;
    ++day_number;  // day numbers run with the calendar on both sides of zero
  }
  DateTimeParts p;
  civil_from_days(day_number - static_cast<std::int64_t>(kUnixEpochDays), p.year, p.month, p.day);
  p.hour = static_cast<int>(ms / 3600000);
  p.minute = static_cast<int>(ms / 60000 % 60);
  p.second = static_cast<int>(ms / 1000 % 60);
  p.millisecond = static_cast<int>(ms % 1000);
  return p;
}

DateTime date_time_from_unix(std::int64_t seconds) {
  return static_cast<double>(seconds) / 86400.0 + kUnixEpochDays;
}

std::int64_t unix_from_date_time(DateTime value) {
  return std::llround((value - kUnixEpochDays) * 86400.0);
}

std::string format_date_time(DateTime value) {
  DateTimeParts p = decode_date_time(value);
  char buf[40];
  std::snprintf(buf, sizeof buf, "%04d%02d%02d %02d:%02d:%02d", p.year, p.month, p.day, p.hour, p.minute,
                p.second);
  return buf;
}

DateTime parse_date_time(std::string_view date_time_text, DateTime fallback) {
  std::string s(date_time_text);
  if (s.size() == 8) {
    if (s[2] == ':')
      s = "18991230 " + s;
    else
      s += " 00:00:00.000";
  }
  if (s.size() == 17) s += ".000";
  if (s.size() != 21 || s[11] != ':' || s[14] != ':' || s[17] != '.') return fallback;
  auto group = [&](std::size_t from, std::size_t len, int lo, int hi) -> std::optional<int> {
    auto v = parse_int64(std::string_view(s).substr(from, len));
    if (!v || *v < lo || *v > hi) return std::nullopt;
    return static_cast<int>(*v);
  };
  auto year = group(0, 4, 1, 3999), month = group(4, 2, 1, 12), day = group(6, 2, 1, 31);
  auto hour = group(9, 2, 0, 23), minute = group(12, 2, 0, 59), second = group(15, 2, 0, 59);
  auto ms = group(18, 3, 0, 999);
  if (!year || !month || !day || !hour || !minute || !second || !ms) return fallback;
  auto value = encode_date_time({*year, *month, *day, *hour, *minute, *second, *ms});
  return value ? *value : fallback;
}

}  // namespace text
