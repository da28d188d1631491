// Date/time texts: reading them as SQL Server reads them into each date/time type, and
// writing the canonical form (types.h) as CONVERT's styles write it.
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "engine/values/types.h"

namespace erpsim {

namespace {

bool valid_date(int y, int m, int d) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1) return false;
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  return d <= days[m - 1] + (m == 2 && leap ? 1 : 0);
}

int read_digits(std::string_view s, std::size_t& i, int max_digits, int& count) {
  int v = 0;
  count = 0;
  while (i < s.size() && count < max_digits && s[i] >= '0' && s[i] <= '9') {
    v = v * 10 + (s[i] - '0');
    ++i;
    ++count;
  }
  return v;
}

// Time part "hh:mm[:ss[.fffffff]]" [AM|PM]; fraction in 100ns units.
bool parse_time_part(std::string_view s, int& h, int& mi, int& sec, long& frac) {
  s = trim(s);
  h = mi = sec = 0;
  frac = 0;
  if (s.empty()) return true;
  std::size_t i = 0;
  int n;
  h = read_digits(s, i, 2, n);
  if (n == 0 || i >= s.size() || s[i] != ':') return false;
  ++i;
  mi = read_digits(s, i, 2, n);
  if (n == 0) return false;
  if (i < s.size() && s[i] == ':') {
    ++i;
    sec = read_digits(s, i, 2, n);
    if (n == 0) return false;
    if (i < s.size() && (s[i] == '.' || s[i] == ':')) {
      ++i;
      long f = 0;
      int digits = 0;
      while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
        if (digits < 7) {
          f = f * 10 + (s[i] - '0');
          ++digits;
        }
        ++i;
      }
      while (digits++ < 7) f *= 10;
      frac = f;
    }
  }
  auto rest = trim(s.substr(i));
  if (!rest.empty()) {
    const std::string r = lower(rest);
    if (r == "pm" && h < 12)
      h += 12;
    else if (r == "am" && h == 12)
      h = 0;
    else if (r != "am" && r != "pm")
      return false;
  }
  return h < 24 && mi < 60 && sec < 60;
}

// Carries a second or minute that rounding added into the hours, days, months and years.
void carry(int& y, int& m, int& d, int& h, int& mi, int& sec) {
  if (sec >= 60) sec -= 60, ++mi;
  if (mi >= 60) mi -= 60, ++h;
  if (h < 24) return;
  h -= 24;
  if (valid_date(y, m, d + 1)) return void(++d);
  d = 1;
  if (++m > 12) m = 1, ++y;
}

std::string canonical(SqlType to, int y, int m, int d, int h, int mi, int sec, long frac) {
  char buf[96];
  if (to == SqlType::Date)
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", y, m, d);
  else if (to == SqlType::Time)
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d.%07ld", h, mi, sec, frac);
  else {
    if (to == SqlType::SmallDateTime) {
      // smalldatetime keeps minutes: 29.998 s and less round down, 29.999 s up.
      if (sec >= 30 || (sec == 29 && frac >= 9990000)) mi += 1;
      sec = 0;
      frac = 0;
    } else if (to == SqlType::DateTime) {
      // datetime counts 1/300 s ticks, rounded; kept as the milliseconds SQL Server shows for
      // them (.000, .003, .007), which the protocol layer turns back into the same ticks.
      const long ticks = (frac * 3 + 50000) / 100000;
      if (ticks == 300) {
        sec += 1;
        frac = 0;
      } else {
        frac = (ticks * 10 + 1) / 3 * 10000;
      }
    }
    carry(y, m, d, h, mi, sec);
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%07ld", y, m, d, h, mi, sec, frac);
  }
  return buf;
}

// A date/time text's halves: "date time", "dateTtime" (ISO 8601, its date 10 characters
// long), or a time alone.
struct DateTimeParts {
  std::string_view date;
  std::string_view time;
  bool iso = false;
};

DateTimeParts split_date_time(std::string_view s) {
  if (s.find('T') == 10) return {s.substr(0, 10), s.substr(11), true};
  if (const auto space = s.find(' '); space != std::string_view::npos) return {s.substr(0, space), s.substr(space + 1)};
  if (s.find(':') != std::string_view::npos) return {{}, s};
  return {s, {}};
}

// The three numbers of a date written with "-", "/" or "." between them, and how many digits
// each has; false for any other text.
bool read_date_numbers(std::string_view text, std::array<int, 3>& numbers, std::array<int, 3>& widths) {
  const char sep = text.find('-') != std::string_view::npos   ? '-'
                   : text.find('/') != std::string_view::npos ? '/'
                                                              : '.';
  std::size_t i = 0;
  for (int k = 0; k < 3; ++k) {
    numbers[k] = read_digits(text, i, 4, widths[k]);
    if (widths[k] == 0) return false;
    if (k < 2) {
      if (i >= text.size() || text[i] != sep) return false;
      ++i;
    }
  }
  return i == text.size();
}

// Year, month and day from a date's numbers. A leading year is ISO "yyyy-mm-dd": the old types
// read it in the session's order (ydm under dmy), the newer types always as year-month-day.
// Otherwise the numbers come in the session's order, and a two-digit year is 1950 to 2049.
void order_date_numbers(const std::array<int, 3>& numbers, const std::array<int, 3>& widths, SqlType to,
                        DateFormat dateformat, bool iso, int& y, int& m, int& d) {
  if (widths[0] == 4) {
    const bool old_type = to == SqlType::DateTime || to == SqlType::SmallDateTime;
    const bool ydm = old_type && !iso &&
                     (dateformat == DateFormat::dmy || dateformat == DateFormat::ydm || dateformat == DateFormat::dym);
    y = numbers[0];
    m = ydm ? numbers[2] : numbers[1];
    d = ydm ? numbers[1] : numbers[2];
    return;
  }
  const int a = numbers[0], b = numbers[1], c = numbers[2];
  switch (dateformat) {
    case DateFormat::mdy: m = a; d = b; y = c; break;
    case DateFormat::dmy: d = a; m = b; y = c; break;
    case DateFormat::ymd: y = a; m = b; d = c; break;
    case DateFormat::ydm: y = a; d = b; m = c; break;
    case DateFormat::myd: m = a; y = b; d = c; break;
    case DateFormat::dym: d = a; y = b; m = c; break;
  }
  if (y < 100) y += y < 50 ? 2000 : 1900;
}

// The date half of a date/time text: "yyyymmdd" in any session, or three numbers (above);
// OutOfRange for a date that does not exist or that `to` cannot hold.
DateText read_date(std::string_view text, SqlType to, DateFormat dateformat, bool iso, int& y, int& m, int& d) {
  const bool all_digits = text.find_first_not_of("0123456789") == std::string_view::npos;
  if (all_digits && text.size() == 8) {
    y = std::atoi(std::string(text.substr(0, 4)).c_str());
    m = std::atoi(std::string(text.substr(4, 2)).c_str());
    d = std::atoi(std::string(text.substr(6, 2)).c_str());
  } else {
    std::array<int, 3> numbers{}, widths{};
    if (!read_date_numbers(text, numbers, widths)) return DateText::NotADate;
    order_date_numbers(numbers, widths, to, dateformat, iso, y, m, d);
  }
  if (!valid_date(y, m, d)) return DateText::OutOfRange;
  if (to == SqlType::DateTime && y < 1753) return DateText::OutOfRange;
  if (to == SqlType::SmallDateTime && (y < 1900 || y > 2079)) return DateText::OutOfRange;
  return DateText::Valid;
}

const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

}  // namespace

DateText parse_datetime_text(std::string_view text, SqlType to, DateFormat dateformat, std::string& out) {
  const DateTimeParts parts = split_date_time(trim(text));
  int y = 1900, m = 1, d = 1, h = 0, mi = 0, sec = 0;
  long frac = 0;
  if (!parts.date.empty()) {
    const DateText date = read_date(parts.date, to, dateformat, parts.iso, y, m, d);
    if (date != DateText::Valid) return date;
  }
  if (!parse_time_part(parts.time, h, mi, sec, frac)) return DateText::NotADate;
  out = canonical(to, y, m, d, h, mi, sec, frac);
  return DateText::Valid;
}

std::string now_datetime_text() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t t = std::chrono::system_clock::to_time_t(now);
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[96];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%03lld0000", tm.tm_year + 1900, tm.tm_mon + 1,
                tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<long long>(ms));
  return buf;
}

std::string datetime_to_text(const std::string& c, SqlType from, int style) {
  // c is canonical: "YYYY-MM-DD hh:mm:ss.fffffff", "YYYY-MM-DD" or "hh:mm:ss.fffffff".
  if (from == SqlType::Date) {
    if (style == 112) return c.substr(0, 4) + c.substr(5, 2) + c.substr(8, 2);
    if (style == 104) return c.substr(8, 2) + "." + c.substr(5, 2) + "." + c.substr(0, 4);
    return c;
  }
  if (from == SqlType::Time) return c;
  if (c.size() < 27) return c;
  const std::string date = c.substr(0, 10), time = c.substr(11, 8), ms = c.substr(20, 3);
  switch (style) {
    case 120: case 20: return date + " " + time;
    case 121: case 21: case 126: return (style == 126 ? date + "T" : date + " ") + time + "." + ms;
    case 112: return c.substr(0, 4) + c.substr(5, 2) + c.substr(8, 2);
    case 104: return c.substr(8, 2) + "." + c.substr(5, 2) + "." + c.substr(0, 4);
    case 108: return time;
    default: break;
  }
  if (from == SqlType::DateTime2 && style == 0) return c;
  // Style 0: "Mon dd yyyy hh:miAM".
  const int month = std::atoi(c.substr(5, 2).c_str());
  int hour = std::atoi(c.substr(11, 2).c_str());
  const char* ampm = hour >= 12 ? "PM" : "AM";
  hour = hour % 12 == 0 ? 12 : hour % 12;
  char buf[40];
  std::snprintf(buf, sizeof buf, "%s %2d %s %2d:%s%s", kMonths[month - 1], std::atoi(c.substr(8, 2).c_str()),
                c.substr(0, 4).c_str(), hour, c.substr(14, 2).c_str(), ampm);
  return buf;
}

}  // namespace erpsim
