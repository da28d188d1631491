// The engine's text forms of dates, times, exact numbers and GUIDs read into the numbers of
// the wire formats, and dates and times written back as text.

#include "tds/value_parsing.h"

#include <array>
#include <cstdio>

namespace erpsim::tds {

namespace {

bool digits(std::string_view s, std::size_t at, std::size_t n, int& out) {
  if (at + n > s.size()) return false;
  out = 0;
  for (std::size_t i = at; i < at + n; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    out = out * 10 + (s[i] - '0');
  }
  return true;
}

// The number of the two digits at `t`; -1 when one is not a digit.
int two_digits(const char* t) {
  const auto tens = static_cast<unsigned>(t[0] - '0'), ones = static_cast<unsigned>(t[1] - '0');
  return (tens | ones) > 9 ? -1 : static_cast<int>(tens * 10 + ones);
}

// Whether year, month and day name a day of the calendar (year 1 and later).
bool is_date(int year, int month, int day) {
  static constexpr int kMonthDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (year < 1 || month < 1 || month > 12 || day < 1 || day > kMonthDays[month - 1]) return false;
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month != 2 || day < 29 || leap;
}

std::optional<std::int64_t> parse_date(std::string_view s) {
  int y, m, d;
  if (s.size() != 10 || s[4] != '-' || s[7] != '-' || !digits(s, 0, 4, y) || !digits(s, 5, 2, m) ||
      !digits(s, 8, 2, d) || !is_date(y, m, d)) {
    return std::nullopt;
  }
  return days_from_civil(y, static_cast<unsigned>(m), static_cast<unsigned>(d));
}

std::optional<std::int64_t> parse_time(std::string_view s) {
  int h, mi, sec;
  if (s.size() < 8 || s[2] != ':' || s[5] != ':' || !digits(s, 0, 2, h) || !digits(s, 3, 2, mi) ||
      !digits(s, 6, 2, sec) || h > 23 || mi > 59 || sec > 59) {
    return std::nullopt;
  }
  std::int64_t ticks = ((h * 60LL + mi) * 60 + sec) * 10'000'000;
  if (s.size() > 8) {
    if (s[8] != '.' || s.size() == 9) return std::nullopt;
    std::int64_t scale = 1'000'000;
    for (std::size_t i = 9; i < s.size(); ++i) {
      if (s[i] < '0' || s[i] > '9') return std::nullopt;
      if (i < 16) {
        ticks += (s[i] - '0') * scale;
        scale /= 10;
      }
    }
  }
  return ticks;
}

// The form the engine keeps dates and times in, "YYYY-MM-DD hh:mm:ss" with a fraction of up
// to seven digits, read the quick way; nothing for any other text (parse_date_time reads
// all of them).
std::optional<DateTimeParts> plain_date_time(std::string_view s) {
  if (s.size() < 19 || s.size() == 20 || s.size() > 27) return std::nullopt;
  const char* t = s.data();
  if (t[4] != '-' || t[7] != '-' || t[10] != ' ' || t[13] != ':' || t[16] != ':' || (s.size() > 19 && t[19] != '.'))
    return std::nullopt;
  const int century = two_digits(t), year_of_century = two_digits(t + 2);
  const int year = century < 0 || year_of_century < 0 ? -1 : century * 100 + year_of_century;
  const int month = two_digits(t + 5), day = two_digits(t + 8);
  const int hour = two_digits(t + 11), minute = two_digits(t + 14), second = two_digits(t + 17);
  if (!is_date(year, month, day) || hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59)
    return std::nullopt;
  // The fraction's digits in 100 ns units: seven of them, the missing ones zero.
  const std::size_t fraction_digits = s.size() > 19 ? s.size() - 20 : 0;
  int fraction = 0;
  if (fraction_digits > 0 && !digits(s, 20, fraction_digits, fraction)) return std::nullopt;
  static constexpr std::int64_t kScale[] = {0, 1'000'000, 100'000, 10'000, 1'000, 100, 10, 1};
  const std::int64_t ticks = ((hour * 60LL + minute) * 60 + second) * 10'000'000 + fraction * kScale[fraction_digits];
  return DateTimeParts{days_from_civil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)), ticks};
}

// The plain forms the engine keeps exact numbers in, "-1234.500000", read the quick way: an
// optional minus, digits, at most `scale` of them after a point and 18 in all. Nothing for
// any other text (parse_scaled reads all of them); the scale is kept within 20 so that the
// zeros up to it never take the number past 38 digits.
std::optional<__int128> plain_scaled(std::string_view s, int scale) {
  static constexpr auto kPowersOf10 = [] {
    std::array<__int128, 21> powers{};
    powers[0] = 1;
    for (std::size_t i = 1; i < powers.size(); ++i) powers[i] = powers[i - 1] * 10;
    return powers;
  }();
  if (scale > 20) return std::nullopt;
  const char* p = s.data();
  const char* const end = p + s.size();
  const bool negative = p < end && *p == '-';
  p += negative ? 1 : 0;
  std::uint64_t value = 0;
  auto read_digits = [&] {
    const char* first = p;
    for (unsigned digit; p < end && (digit = static_cast<unsigned>(*p - '0')) <= 9; ++p) value = value * 10 + digit;
    return p - first;
  };
  const auto whole = read_digits();
  const auto fraction = p < end && *p == '.' ? (++p, read_digits()) : 0;
  if (whole == 0 || p != end || fraction > scale || whole + fraction > 18) return std::nullopt;
  const __int128 scaled = static_cast<__int128>(value) * kPowersOf10[static_cast<std::size_t>(scale - fraction)];
  return negative ? -scaled : scaled;
}

}  // namespace

std::int64_t days_from_civil(int year, unsigned month, unsigned day) {
  // Days since 0001-01-01 in the proleptic Gregorian calendar.
  std::int64_t y = year - (month <= 2 ? 1 : 0);
  std::int64_t era = y / 400;
  std::int64_t yoe = y - era * 400;
  std::int64_t doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 306;  // 0000-03-01 based, shifted to 0001-01-01
}

std::string format_date(std::int64_t days) {
  std::int64_t z = days + 306;
  std::int64_t era = z / 146097;
  std::int64_t doe = z - era * 146097;
  std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  std::int64_t y = yoe + era * 400;
  std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  std::int64_t mp = (5 * doy + 2) / 153;
  std::int64_t d = doy - (153 * mp + 2) / 5 + 1;
  std::int64_t m = mp < 10 ? mp + 3 : mp - 9;
  if (m <= 2) ++y;
  char buf[48];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", static_cast<int>(y), static_cast<int>(m), static_cast<int>(d));
  return buf;
}

std::string format_time(std::int64_t ticks, int scale) {
  std::int64_t seconds = ticks / 10'000'000;
  char buf[64];
  int n = std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", static_cast<int>(seconds / 3600),
                        static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60));
  if (scale > 0) {
    char frac[24];
    std::snprintf(frac, sizeof frac, "%07d", static_cast<int>(ticks % 10'000'000));
    std::snprintf(buf + n, sizeof buf - static_cast<std::size_t>(n), ".%.*s", scale, frac);
  }
  return buf;
}

std::optional<DateTimeParts> parse_date_time(std::string_view text) {
  if (auto plain = plain_date_time(text)) return plain;
  DateTimeParts parts;
  if (text.size() >= 10 && text[4] == '-') {
    auto days = parse_date(text.substr(0, 10));
    if (!days) return std::nullopt;
    parts.days = *days;
    if (text.size() == 10) return parts;
    if (text[10] != ' ' && text[10] != 'T') return std::nullopt;
    text.remove_prefix(11);
  }
  auto ticks = parse_time(text);
  if (!ticks) return std::nullopt;
  parts.ticks = *ticks;
  return parts;
}

std::optional<__int128> parse_scaled(std::string_view text, int scale) {
  if (auto plain = plain_scaled(text, scale)) return plain;
  bool negative = false;
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  __int128 value = 0;
  int digits = 0;  // significant digits in value; 38 at most keeps it inside __int128
  auto push = [&](int digit) {
    if ((value != 0 || digit != 0) && ++digits > 38) return false;
    value = value * 10 + digit;
    return true;
  };
  bool any = false;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, any = true) {
    if (!push(text[i] - '0')) return std::nullopt;
  }
  int frac = 0;
  bool round_up = false;
  if (i < text.size() && text[i] == '.') {
    for (++i; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, any = true) {
      if (frac < scale) {
        if (!push(text[i] - '0')) return std::nullopt;
        ++frac;
      } else if (frac == scale) {
        round_up = text[i] >= '5';
        ++frac;
      }
    }
  }
  if (!any || i != text.size()) return std::nullopt;
  for (; frac < scale; ++frac) {
    if (!push(0)) return std::nullopt;
  }
  if (round_up) ++value;
  return negative ? -value : value;
}

std::string format_scaled(unsigned __int128 magnitude, int scale, bool negative) {
  std::string digits;
  do {
    digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(magnitude % 10)));
    magnitude /= 10;
  } while (magnitude != 0);
  if (scale > 0) {
    if (digits.size() <= static_cast<std::size_t>(scale)) digits.insert(0, static_cast<std::size_t>(scale) + 1 - digits.size(), '0');
    digits.insert(digits.size() - static_cast<std::size_t>(scale), ".");
  }
  return negative && digits.find_first_not_of("0.") != std::string::npos ? "-" + digits : digits;
}

// The first three groups travel little-endian, the last two as written.
constexpr int kGuidByteOrder[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};

std::string format_guid(const std::uint8_t in[16]) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (int i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
    const std::uint8_t b = in[kGuidByteOrder[i]];
    out += kHex[b >> 4];
    out += kHex[b & 0x0F];
  }
  return out;
}

bool parse_guid(std::string_view text, std::uint8_t out[16]) {
  if (text.size() == 38 && text.front() == '{' && text.back() == '}') text = text.substr(1, 36);
  if (text.size() != 36) return false;
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  // Dashes exactly at 8, 13, 18 and 23, and two hex digits for each of the 16 bytes between.
  std::uint8_t raw[16];
  std::size_t n = 0;
  for (std::size_t i = 0; i < text.size(); i += 2) {
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (text[i] != '-') return false;
      ++i;
    }
    const int hi = hex(text[i]), lo = hex(text[i + 1]);
    if (hi < 0 || lo < 0) return false;
    raw[n++] = static_cast<std::uint8_t>(hi * 16 + lo);
  }
  for (int i = 0; i < 16; ++i) out[i] = raw[kGuidByteOrder[i]];
  return true;
}

}  // namespace erpsim::tds
