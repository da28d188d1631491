// Result sets on the wire: each column's wire form chosen once for the client's TDS version,
// each row's values checked and encoded in one pass into the row's bytes, which go to the
// packets only when every value fitted.

#include "tds/row_encoder.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/types.h"
#include "tds/text_codec.h"
#include "tds/tokens.h"
#include "tds/value_parsing.h"

namespace erpsim::tds {

namespace {

constexpr std::int64_t kTicksPerDay = 864'000'000'000;
const std::int64_t kDays1753 = days_from_civil(1753, 1, 1);  // the first of datetime
const std::int64_t kDays1900 = days_from_civil(1900, 1, 1);  // the first of smalldatetime, datetime's zero
const std::int64_t kDays2079 = days_from_civil(2079, 6, 6);  // the last of smalldatetime

std::uint8_t decimal_size(int precision) {
  return precision <= 9 ? 5 : precision <= 19 ? 9 : precision <= 28 ? 13 : 17;
}
std::uint8_t time_size(int scale) { return scale <= 2 ? 3 : scale <= 4 ? 4 : 5; }

__int128 pow10(int n) {
  static const auto table = [] {
    std::array<__int128, 39> powers{};
    powers[0] = 1;
    for (std::size_t i = 1; i < powers.size(); ++i) powers[i] = powers[i - 1] * 10;
    return powers;
  }();
  return table[static_cast<std::size_t>(n)];
}

// ---- Values read into the numbers of the wire forms ----------------------------------------

// parse_scaled's reading of the plain forms the engine keeps exact numbers in ("-1234.500000"):
// an optional minus, digits, at most `scale` of them after a point and 18 in all. Nothing for
// any other text, which parse_scaled reads; the scale is kept within 20 so that the zeros up to
// it never take the number past parse_scaled's 38 digits.
std::optional<__int128> plain_scaled(std::string_view s, int scale) {
  if (scale > 20) return std::nullopt;
  const char* p = s.data();
  const char* const end = p + s.size();
  const bool negative = p < end && *p == '-';
  p += negative ? 1 : 0;
  std::uint64_t digits = 0;
  auto read_digits = [&] {
    const char* first = p;
    for (unsigned digit; p < end && (digit = static_cast<unsigned>(*p - '0')) <= 9; ++p) digits = digits * 10 + digit;
    return p - first;
  };
  const auto whole = read_digits();
  const auto fraction = p < end && *p == '.' ? (++p, read_digits()) : 0;
  if (whole == 0 || p != end || fraction > scale || whole + fraction > 18) return std::nullopt;
  const __int128 value = static_cast<__int128>(digits) * pow10(scale - static_cast<int>(fraction));
  return negative ? -value : value;
}

// An exact number from any of the value's forms, scaled by 10^scale.
std::optional<__int128> scaled_number(const Value& v, int scale) {
  if (const auto* i = std::get_if<std::int64_t>(&v)) return static_cast<__int128>(*i) * pow10(scale);
  if (const auto* s = std::get_if<std::string>(&v)) {
    if (auto quick = plain_scaled(*s, scale)) return quick;
    return parse_scaled(*s, scale);
  }
  if (const auto* d = std::get_if<double>(&v)) {
    if (!std::isfinite(*d)) return std::nullopt;
    char buf[400];
    std::snprintf(buf, sizeof buf, "%.*f", scale, *d);
    return parse_scaled(buf, scale);
  }
  return std::nullopt;
}

// The number of `n` digits at `t`; -1 when one is not a digit.
int number_at(const char* t, int n) {
  int value = 0;
  for (int i = 0; i < n; ++i) {
    const auto digit = static_cast<unsigned>(t[i] - '0');
    if (digit > 9) return -1;
    value = value * 10 + static_cast<int>(digit);
  }
  return value;
}

// The number of the two digits at `t`; -1 when one is not a digit.
int two_digits(const char* t) {
  const auto tens = static_cast<unsigned>(t[0] - '0'), ones = static_cast<unsigned>(t[1] - '0');
  return (tens | ones) > 9 ? -1 : static_cast<int>(tens * 10 + ones);
}

bool is_day_of(int year, int month, int day) {
  static constexpr int kMonthDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return day >= 1 && day <= kMonthDays[month - 1] && (month != 2 || day < 29 || leap);
}

// parse_date_time's reading of the form the engine keeps dates and times in, "YYYY-MM-DD
// hh:mm:ss" with a fraction of up to seven digits; nothing for any other text, which
// parse_date_time reads.
std::optional<DateTimeParts> plain_date_time(std::string_view s) {
  if (s.size() < 19 || s.size() == 20 || s.size() > 27) return std::nullopt;
  const char* t = s.data();
  if (t[4] != '-' || t[7] != '-' || t[10] != ' ' || t[13] != ':' || t[16] != ':' || (s.size() > 19 && t[19] != '.'))
    return std::nullopt;
  const int century = two_digits(t), year_of_century = two_digits(t + 2);
  const int year = century < 0 || year_of_century < 0 ? -1 : century * 100 + year_of_century;
  const int month = two_digits(t + 5), day = two_digits(t + 8);
  const int hour = two_digits(t + 11), minute = two_digits(t + 14), second = two_digits(t + 17);
  if (year < 1 || month < 1 || month > 12 || !is_day_of(year, month, day) || hour < 0 || hour > 23 || minute < 0 ||
      minute > 59 || second < 0 || second > 59)
    return std::nullopt;
  // The fraction's digits in 100 ns units: seven of them, the missing ones zero.
  const int fraction_digits = s.size() > 19 ? static_cast<int>(s.size()) - 20 : 0;
  const int fraction = fraction_digits > 0 ? number_at(t + 20, fraction_digits) : 0;
  if (fraction < 0) return std::nullopt;
  static constexpr std::int64_t kScale[] = {0, 1'000'000, 100'000, 10'000, 1'000, 100, 10, 1};
  const std::int64_t ticks = ((hour * 60LL + minute) * 60 + second) * 10'000'000 + fraction * kScale[fraction_digits];
  return DateTimeParts{days_from_civil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)), ticks};
}

// parse_date_time, out of the way of the plain form's reading.
[[gnu::noinline]] std::optional<DateTimeParts> any_date_time(std::string_view s) { return parse_date_time(s); }

std::optional<double> real_number(const Value& v) {
  if (const auto* d = std::get_if<double>(&v)) return *d;
  if (const auto* i = std::get_if<std::int64_t>(&v)) return static_cast<double>(*i);
  if (const auto* s = std::get_if<std::string>(&v)) {
    double d = 0;
    auto [end, ec] = std::from_chars(s->data(), s->data() + s->size(), d);
    if (ec == std::errc() && end == s->data() + s->size()) return d;
  }
  return std::nullopt;
}

// The fixed-length form of a nullable wire type (INTN of size 4: INT4), or 0 for none.
std::uint8_t fixed_form(std::uint8_t wire, std::uint8_t size) {
  switch (wire) {
    case kIntN: return size == 1 ? kInt1 : size == 2 ? kInt2 : size == 4 ? kInt4 : kInt8;
    case kBitN: return kBit;
    case kFloatN: return size == 4 ? kFloat4 : kFloat8;
    case kMoneyN: return size == 4 ? kMoney4 : kMoney;
    case kDateTimeN: return size == 4 ? kDateTime4 : kDateTime;
    default: return 0;
  }
}

// ---- Bytes ----------------------------------------------------------------------------------

// `bytes` of `v`, least significant first.
void store_le(std::uint8_t* d, std::uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) d[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// `v` with its least significant byte first in memory, on a machine of either order.
std::uint64_t little_endian(std::uint64_t v) {
  if constexpr (std::endian::native == std::endian::big) {
    std::uint64_t swapped = 0;
    for (int i = 0; i < 8; ++i) swapped |= ((v >> (8 * i)) & 0xFF) << (56 - 8 * i);
    return swapped;
  }
  return v;
}

// Eight bytes of `v`, least significant first; a caller keeps the ones it needs (room for all
// eight is asked for: one store instead of a loop).
void store8(std::uint8_t* d, std::uint64_t v) {
  v = little_endian(v);
  std::memcpy(d, &v, 8);
}

// The length byte of a nullable form (none in a fixed one), then `bytes` of `v`.
void put_sized(RowBytes& out, const WireColumn& c, std::uint64_t v, int bytes) {
  std::uint8_t* d = out.room(9);
  std::size_t at = 0;
  if (!c.fixed) d[at++] = c.size;
  store8(d + at, v);
  out.take(at + static_cast<std::size_t>(bytes));
}

// The start of a two-byte UTF-8 sequence that is valid (for_each_code_point reads it so):
// all of Czech and the rest of Latin.
bool two_byte_sequence(const unsigned char* p, const unsigned char* end) {
  return p[0] >= 0xC2 && p[0] <= 0xDF && end - p >= 2 && (p[1] & 0xC0) == 0x80;
}

char16_t two_byte_character(const unsigned char* p) { return static_cast<char16_t>((p[0] & 0x1F) << 6 | (p[1] & 0x3F)); }

std::string_view rest(const unsigned char* p, const unsigned char* end) {
  return {reinterpret_cast<const char*>(p), static_cast<std::size_t>(end - p)};
}

// Eight bytes from `p`, the first least significant (as store8 puts them back).
std::uint64_t load8(const unsigned char* p) {
  std::uint64_t v;
  std::memcpy(&v, p, 8);
  return little_endian(v);
}

constexpr std::uint64_t kHighBits = 0x8080'8080'8080'8080;

// UTF-8 text as UTF-16LE at `d`, as for_each_code_point reads it; gives the bytes written.
// Kept out of put_utf16's loop, which then needs fewer registers.
[[gnu::noinline]] std::size_t put_utf16_slowly(std::uint8_t* d, std::string_view s) {
  std::uint8_t* const start = d;
  auto unit = [&d](char32_t u) {
    d[0] = static_cast<std::uint8_t>(u);
    d[1] = static_cast<std::uint8_t>(u >> 8);
    d += 2;
  };
  for_each_code_point(s, [&](char32_t cp) {
    if (cp >= 0x10000) {
      unit(0xD800 + ((cp - 0x10000) >> 10));
      unit(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      unit(cp);
    }
  });
  return static_cast<std::size_t>(d - start);
}

// UTF-8 text as UTF-16LE at `d`; gives the bytes written, at most twice the text's. ASCII and
// two-byte sequences in a loop of their own, from the first other character on as
// for_each_code_point reads the text.
std::size_t put_utf16(std::uint8_t* d, std::string_view s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const auto* end = p + s.size();
  std::uint8_t* const start = d;
  while (p < end) {
    char16_t u = *p;
    if (u < 0x80) {
      ++p;
    } else if (two_byte_sequence(p, end)) {
      u = two_byte_character(p);
      p += 2;
    } else {
      d += put_utf16_slowly(d, rest(p, end));
      break;
    }
    d[0] = static_cast<std::uint8_t>(u);
    d[1] = static_cast<std::uint8_t>(u >> 8);
    d += 2;
  }
  return static_cast<std::size_t>(d - start);
}

// UTF-8 text in code page 1250 at `d`; gives the bytes written, at most the text's. ASCII
// here; from the first other character on, as for_each_code_point reads the text.
std::size_t put_cp1250(std::uint8_t* d, std::string_view s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const auto* end = p + s.size();
  std::uint8_t* const start = d;
  for (std::uint64_t eight; end - p >= 8 && ((eight = load8(p)) & kHighBits) == 0; p += 8, d += 8) store8(d, eight);
  while (p < end && *p < 0x80) *d++ = *p++;
  if (p < end) {
    std::uint8_t* out = d;
    for_each_code_point(rest(p, end), [&out](char32_t cp) { *out++ = to_cp1250(cp); });
    d = out;
  }
  return static_cast<std::size_t>(d - start);
}

// Text and binary data go behind a length: eight bytes and a chunk's four for the (max) types
// in chunks, a text pointer and timestamp and four for the legacy ones, else two.
std::size_t length_prefix(const WireColumn& c) { return c.plp ? 12 : c.legacy_blob ? 29 : 2; }

// The room a value of `length` bytes of data takes at most: behind its length prefix, a
// chunked value's terminator, and the slack of a store of eight.
std::size_t data_room(const WireColumn& c, std::size_t length) { return length_prefix(c) + length + 8; }

// Writes the length prefix at `at` for `length` bytes of data behind it (and a chunked value's
// terminator after them), and keeps it all; `at` has data_room() for it.
void finish_data(RowBytes& out, const WireColumn& c, std::uint8_t* at, std::size_t length) {
  if (c.plp) {
    // An empty value has no chunk: its total length (0) is followed by the terminator at once.
    const int chunk = length > 0 ? 4 : 0;
    store_le(at, length, 8);
    store_le(at + 8, length, chunk);
    store_le(at + 8 + chunk + length, 0, 4);
    out.take(12 + static_cast<std::size_t>(chunk) + length);
  } else if (c.legacy_blob) {
    at[0] = 16;
    std::memset(at + 1, 0, 16 + 8);  // text pointer, timestamp
    store_le(at + 25, length, 4);
    out.take(29 + length);
  } else {
    at[0] = static_cast<std::uint8_t>(length);
    at[1] = static_cast<std::uint8_t>(length >> 8);
    out.take(2 + length);
  }
}

// ---- Checks ---------------------------------------------------------------------------------

std::string unfit(const WireColumn& c, const std::string& what) {
  return "value " + what + " does not fit column '" + c.info.name + "' of type " + type_name(c.info.type);
}

// Why `v` does not fit its column, for the client.
std::string describe(Unfit why, const WireColumn& c, const Value& v) {
  const auto* text = std::get_if<std::string>(&v);
  switch (why) {
    case Unfit::Null: return unfit(c, "NULL");
    case Unfit::Value: return unfit(c, text ? "'" + *text + "'" : "of another kind");
    case Unfit::Range: return unfit(c, "out of range");
    case Unfit::Length: return unfit(c, "longer than declared");
    case Unfit::Kind:
    case Unfit::Fits: break;
  }
  return unfit(c, "of another kind");
}

// Rounds a date and time to the column's precision, in its units (datetime: 1/300 s,
// smalldatetime: minutes, the others: 10^-scale s); false when the result is outside the
// type's range.
bool round_date_time(const WireColumn& c, std::int64_t& days, std::int64_t& ticks) {
  if (c.info.type == SqlType::DateTime) {
    // Rounding can move the value into the next day.
    std::int64_t t = (ticks * 3 + 50'000) / 100'000;
    if (t >= 300LL * 86400) {
      t -= 300LL * 86400;
      ++days;
    }
    ticks = t;
    return days >= kDays1753;
  }
  if (c.info.type == SqlType::SmallDateTime) {
    std::int64_t minutes = (ticks + 300'000'000) / 600'000'000;
    if (minutes >= 1440) {
      minutes -= 1440;
      ++days;
    }
    ticks = minutes;
    return days >= kDays1900 && days <= kDays2079;
  }
  if (c.info.type != SqlType::Date) {
    const auto unit = static_cast<std::int64_t>(pow10(7 - c.info.scale));
    ticks = (ticks + unit / 2) / unit * unit;
    if (ticks >= kTicksPerDay) {
      if (c.info.type == SqlType::Time) {
        ticks = kTicksPerDay - unit;
      } else {
        ticks -= kTicksPerDay;
        ++days;
      }
    }
  }
  return true;
}

// The text SQL Server sends clients before 7.3 for a date, time or datetime2 value.
std::string date_time_text(const WireColumn& c, std::int64_t days, std::int64_t ticks) {
  if (c.info.type == SqlType::Date) return format_date(days);
  if (c.info.type == SqlType::Time) return format_time(ticks, c.info.scale);
  return format_date(days) + " " + format_time(ticks, c.info.scale);
}

// ---- Values, checked and encoded --------------------------------------------------------------

Unfit encode_null(const WireColumn& c, RowBytes& out) {
  if (c.fixed) return Unfit::Null;
  // A length of all ones; length 0 for the N types, the GUID and the text pointer of
  // text/ntext/image.
  const std::size_t length = c.plp ? 8 : c.length_prefix_16 ? 2 : 1;
  store8(out.room(8), length == 1 ? 0 : ~0ULL);
  out.take(length);
  return Unfit::Fits;
}

// An integer from a value of another kind than an integer: read as an exact number without
// decimals. Out of encode_integer's way, which then calls nothing.
[[gnu::noinline]] Unfit encode_integer_of_other_kind(const WireColumn& c, const Value& v, RowBytes& out) {
  const std::optional<__int128> n = scaled_number(v, 0);
  if (!n) return Unfit::Value;
  if (c.info.type == SqlType::Bit) {
    put_sized(out, c, *n != 0, c.size);
  } else if (*n < c.low || *n > c.high) {
    return Unfit::Range;
  } else {
    put_sized(out, c, static_cast<std::uint64_t>(static_cast<std::int64_t>(*n)), c.size);
  }
  return Unfit::Fits;
}

// tinyint, smallint, int, bigint
Unfit encode_integer(const WireColumn& c, const Value& v, RowBytes& out) {
  const auto* integer = std::get_if<std::int64_t>(&v);
  if (!integer) return encode_integer_of_other_kind(c, v, out);
  if (*integer < c.low || *integer > c.high) return Unfit::Range;
  put_sized(out, c, static_cast<std::uint64_t>(*integer), c.size);
  return Unfit::Fits;
}

Unfit encode_bit(const WireColumn& c, const Value& v, RowBytes& out) {
  const auto* integer = std::get_if<std::int64_t>(&v);
  if (!integer) return encode_integer_of_other_kind(c, v, out);
  put_sized(out, c, *integer != 0, 1);
  return Unfit::Fits;
}

Unfit encode_real(const WireColumn& c, const Value& v, RowBytes& out) {
  const std::optional<double> d = real_number(v);
  if (!d) return Unfit::Kind;
  if (c.size == 4) {
    const auto f = static_cast<float>(*d);
    std::uint32_t bits;
    std::memcpy(&bits, &f, 4);
    put_sized(out, c, bits, 4);
  } else {
    std::uint64_t bits;
    std::memcpy(&bits, &*d, 8);
    put_sized(out, c, bits, 8);
  }
  return Unfit::Fits;
}

// decimal, money, smallmoney
Unfit encode_exact(const WireColumn& c, const Value& v, RowBytes& out) {
  const std::optional<__int128> n = scaled_number(v, c.info.type == SqlType::Decimal ? c.info.scale : 4);
  if (!n) return Unfit::Value;
  if (*n >= c.bound || *n < -c.bound) return Unfit::Range;
  if (c.wire == kMoneyN) {
    const auto money = static_cast<std::uint64_t>(static_cast<std::int64_t>(*n));
    // Eight bytes go as the high half, then the low one.
    put_sized(out, c, c.size == 4 ? money : money >> 32 | money << 32, c.size);
    return Unfit::Fits;
  }
  // Decimal: the size, the sign (1 for positive), the magnitude in the size's other bytes.
  const auto magnitude = static_cast<unsigned __int128>(*n < 0 ? -*n : *n);
  std::uint8_t* d = out.room(18);
  d[0] = c.size;
  d[1] = *n < 0 ? 0 : 1;
  store8(d + 2, static_cast<std::uint64_t>(magnitude));
  store8(d + 10, static_cast<std::uint64_t>(magnitude >> 64));
  out.take(c.size + 1U);
  return Unfit::Fits;
}

// A date or time as the text clients before 7.3 get, ASCII in UTF-16.
[[gnu::noinline]] void put_date_time_text(RowBytes& out, const WireColumn& c, std::int64_t days, std::int64_t ticks) {
  const std::string text = date_time_text(c, days, ticks);
  std::uint8_t* d = out.room(data_room(c, 2 * text.size()));
  finish_data(out, c, d, put_utf16(d + length_prefix(c), text));
}

// datetime, smalldatetime, date, time, datetime2: from the engine's text.
Unfit encode_date_time(const WireColumn& c, const Value& v, RowBytes& out) {
  const auto* text = std::get_if<std::string>(&v);
  std::optional<DateTimeParts> parts = text ? plain_date_time(*text) : std::nullopt;
  if (!parts && text) parts = any_date_time(*text);
  if (!parts) return Unfit::Value;
  std::int64_t days = parts->days, ticks = parts->ticks;
  if (!round_date_time(c, days, ticks)) return Unfit::Range;
  if (c.as_text) {
    put_date_time_text(out, c, days, ticks);
  } else if (c.wire == kDateTimeN) {
    const int half = c.size / 2;  // days since 1900, then the time, in two halves of the size
    put_sized(out, c,
              (static_cast<std::uint64_t>(ticks) << (8 * half)) |
                  (static_cast<std::uint64_t>(days - kDays1900) & (~0ULL >> (64 - 8 * half))),
              c.size);
  } else {
    // date: three bytes of days; time: the time in 10^-scale s; datetime2: the time, then the days.
    const int time_bytes = c.wire == kDateN ? 0 : time_size(c.info.scale);
    std::uint64_t value = c.wire == kDateN ? 0 : static_cast<std::uint64_t>(ticks / static_cast<std::int64_t>(pow10(7 - c.info.scale)));
    if (c.wire != kTimeN) value |= static_cast<std::uint64_t>(days) << (8 * time_bytes);
    std::uint8_t* d = out.room(9);
    d[0] = c.size;
    store8(d + 1, value);
    out.take(1U + c.size);
  }
  return Unfit::Fits;
}

// varchar and nvarchar of a declared length, most text columns: encode_text without padding
// or chunks.
Unfit encode_varying_text(const WireColumn& c, const Value& v, RowBytes& out) {
  const auto* text = std::get_if<std::string>(&v);
  if (!text) return Unfit::Kind;
  // A character takes at least one byte of UTF-8 for each of its units.
  std::uint8_t* d = out.room(2 + (c.wide ? 2 : 1) * text->size());
  const std::size_t length = c.wide ? put_utf16(d + 2, *text) : put_cp1250(d + 2, *text);
  if (length > c.max_bytes) return Unfit::Length;
  d[0] = static_cast<std::uint8_t>(length);
  d[1] = static_cast<std::uint8_t>(length >> 8);
  out.take(2 + length);
  return Unfit::Fits;
}

// char, varchar, nchar, nvarchar: encoded, then measured, then checked against the declared
// length; padded to a fixed one.
Unfit encode_text(const WireColumn& c, const Value& v, RowBytes& out) {
  const auto* text = std::get_if<std::string>(&v);
  if (!text) return Unfit::Kind;
  const std::size_t unit = c.wide ? 2 : 1;
  const std::size_t prefix = length_prefix(c);
  // A character takes at least one byte of UTF-8 for each of its units.
  std::uint8_t* d = out.room(data_room(c, unit * std::max(text->size(), c.pad_to)));
  std::uint8_t* data = d + prefix;
  const std::size_t text_bytes = c.wide ? put_utf16(data, *text) : put_cp1250(data, *text);
  if (c.max_bytes != 0 && text_bytes > c.max_bytes) return Unfit::Length;
  const std::size_t length = c.pad_to == 0 ? text_bytes : unit * c.pad_to;
  for (std::size_t i = text_bytes; i < length; i += unit) {
    data[i] = ' ';
    if (c.wide) data[i + 1] = 0;
  }
  finish_data(out, c, d, length);
  return Unfit::Fits;
}

// varbinary, from bytes or from text taken byte for byte.
Unfit encode_binary(const WireColumn& c, const Value& v, RowBytes& out) {
  const auto* bytes = std::get_if<Bytes>(&v);
  const auto* text = std::get_if<std::string>(&v);
  if (!bytes && !text) return Unfit::Kind;
  const std::size_t length = bytes ? bytes->size() : text->size();
  if (c.max_bytes != 0 && length > c.max_bytes) return Unfit::Length;
  std::uint8_t* d = out.room(data_room(c, length));
  if (length > 0) std::memcpy(d + length_prefix(c), bytes ? static_cast<const void*>(bytes->data()) : text->data(), length);
  finish_data(out, c, d, length);
  return Unfit::Fits;
}

Unfit encode_guid(const WireColumn&, const Value& v, RowBytes& out) {
  const auto* text = std::get_if<std::string>(&v);
  std::uint8_t* d = out.room(17);
  if (!text || !parse_guid(*text, d + 1)) return Unfit::Value;
  d[0] = 16;
  out.take(17);
  return Unfit::Fits;
}

// Checks `v` against its column and appends its encoding to `out`; why not when it does not
// fit, and then what was appended must be thrown away.
Unfit encode(const WireColumn& c, const Value& v, RowBytes& out) {
  if (std::holds_alternative<std::monostate>(v)) return encode_null(c, out);
  return c.encode(c, v, out);
}

}  // namespace

void RowBytes::grow(std::size_t n) {
  const std::size_t used = size();
  bytes_.resize(std::max(2 * bytes_.size(), used + n));
  at_ = bytes_.data() + used;
  limit_ = bytes_.data() + bytes_.size();
}

// ---- The column forms -----------------------------------------------------------------------

void RowEncoder::begin(PacketWriter& out, const std::vector<ColumnInfo>& columns) {
  columns_.clear();
  for (const ColumnInfo& info : columns) columns_.push_back(wire_column(info));

  TokenWriter tokens(out, version_);
  out.u8(kTokenColMetadata);
  out.u16(static_cast<std::uint16_t>(columns_.size()));
  for (const WireColumn& c : columns_) {
    write_column_flags(out, c);
    write_type_info(out, c);
    tokens.b_varchar(c.info.name);
  }
}

// UserType, then fNullable and fUpdateable "unknown" as for computed columns.
void RowEncoder::write_column_flags(PacketWriter& out, const WireColumn& c) const {
  if (tds72_plus(version_)) {
    out.u32(0);
  } else {
    out.u16(0);
  }
  out.u16(static_cast<std::uint16_t>((c.info.nullable ? 0x0001 : 0) | 0x0008));
}

WireColumn RowEncoder::wire_column(const ColumnInfo& info) const {
  WireColumn c;
  c.info = info;
  auto integer = [&](std::uint8_t wire, std::uint8_t size) {
    c.encode = encode_integer;
    c.wire = wire;
    c.size = size;
    c.low = info.type == SqlType::TinyInt ? 0 : static_cast<std::int64_t>(-(static_cast<__int128>(1) << (8 * size - 1)));
    c.high = info.type == SqlType::TinyInt ? 255 : static_cast<std::int64_t>((static_cast<__int128>(1) << (8 * size - 1)) - 1);
  };
  auto exact = [&](std::uint8_t wire, std::uint8_t size, __int128 bound) {
    c.encode = encode_exact;
    c.wire = wire;
    c.size = size;
    c.bound = bound;
  };
  switch (info.type) {
    case SqlType::TinyInt: integer(kIntN, 1); break;
    case SqlType::SmallInt: integer(kIntN, 2); break;
    case SqlType::Int: integer(kIntN, 4); break;
    case SqlType::BigInt: integer(kIntN, 8); break;
    case SqlType::Bit: integer(kBitN, 1); c.encode = encode_bit; break;
    case SqlType::Real: c.encode = encode_real; c.wire = kFloatN; c.size = 4; break;
    case SqlType::Float: c.encode = encode_real; c.wire = kFloatN; c.size = 8; break;
    case SqlType::Money: exact(kMoneyN, 8, static_cast<__int128>(1) << 63); break;
    case SqlType::SmallMoney: exact(kMoneyN, 4, static_cast<__int128>(1) << 31); break;
    case SqlType::Decimal:
      c.info.precision = info.precision < 1 || info.precision > 38 ? 18 : info.precision;
      c.info.scale = std::clamp(info.scale, 0, c.info.precision);
      exact(kDecimalN, decimal_size(c.info.precision), pow10(c.info.precision));
      break;
    case SqlType::DateTime: c.encode = encode_date_time; c.wire = kDateTimeN; c.size = 8; break;
    case SqlType::SmallDateTime: c.encode = encode_date_time; c.wire = kDateTimeN; c.size = 4; break;
    case SqlType::Date:
    case SqlType::Time:
    case SqlType::DateTime2: wire_date_time(c); break;
    case SqlType::Char:
    case SqlType::VarChar:
    case SqlType::NChar:
    case SqlType::NVarChar:
    case SqlType::VarBinary: wire_text(c); break;
    case SqlType::UniqueIdentifier: c.encode = encode_guid; c.wire = kGuid; c.size = 16; break;
  }
  c.fixed = !info.nullable && fixed_form(c.wire, c.size) != 0;
  c.length_prefix_16 = !c.plp && (c.wire == kBigChar || c.wire == kBigVarChar || c.wire == kNChar ||
                                  c.wire == kNVarChar || c.wire == kBigVarBinary);
  return c;
}

void RowEncoder::wire_date_time(WireColumn& c) const {
  const SqlType type = c.info.type;
  c.encode = encode_date_time;
  c.info.scale = std::clamp(c.info.scale, 0, 7);
  if (tds73_plus(version_)) {
    c.wire = type == SqlType::Date ? kDateN : type == SqlType::Time ? kTimeN : kDateTime2N;
    c.size = static_cast<std::uint8_t>(type == SqlType::Date   ? 3
                                       : type == SqlType::Time ? time_size(c.info.scale)
                                                               : time_size(c.info.scale) + 3);
  } else {
    // Older clients know no date/time types; SQL Server sends them the text.
    c.as_text = true;
    c.wide = true;
    c.wire = kNVarChar;
    std::size_t frac = c.info.scale > 0 ? static_cast<std::size_t>(c.info.scale) + 1 : 0;
    std::size_t chars = type == SqlType::Date ? 10 : type == SqlType::Time ? 8 + frac : 19 + frac;
    c.max_bytes = static_cast<std::uint32_t>(2 * chars);
  }
}

void RowEncoder::wire_text(WireColumn& c) const {
  const bool tds72 = tds72_plus(version_);
  const ColumnInfo& info = c.info;
  c.encode = info.type == SqlType::VarBinary ? encode_binary : encode_text;
  c.wide = info.type == SqlType::NChar || info.type == SqlType::NVarChar;
  const std::uint32_t limit = c.wide ? 4000 : 8000;
  bool max = info.max_length || info.length > static_cast<int>(limit);
  std::uint32_t length = info.length > 0 ? static_cast<std::uint32_t>(info.length) : limit;
  if (max) {
    c.plp = tds72;
    c.legacy_blob = !tds72;
    c.wire = info.type == SqlType::VarBinary ? (tds72 ? kBigVarBinary : kImage)
             : c.wide                        ? (tds72 ? kNVarChar : kNText)
                                             : (tds72 ? kBigVarChar : kText);
  } else {
    c.wire = info.type == SqlType::Char        ? kBigChar
             : info.type == SqlType::VarChar   ? kBigVarChar
             : info.type == SqlType::NChar     ? kNChar
             : info.type == SqlType::NVarChar  ? kNVarChar
                                               : kBigVarBinary;
    c.max_bytes = c.wide ? 2 * length : length;
    if ((info.type == SqlType::Char || info.type == SqlType::NChar) && info.length > 0) c.pad_to = length;
    if (c.encode == encode_text && c.pad_to == 0) c.encode = encode_varying_text;
  }
}

void RowEncoder::write_type_info(PacketWriter& out, const WireColumn& c) const {
  if (c.fixed) {
    out.u8(fixed_form(c.wire, c.size));
    return;
  }
  out.u8(c.wire);
  switch (c.wire) {
    case kIntN:
    case kBitN:
    case kFloatN:
    case kMoneyN:
    case kDateTimeN:
    case kGuid:
      out.u8(c.size);
      break;
    case kDecimalN:
      out.u8(c.size);
      out.u8(static_cast<std::uint8_t>(c.info.precision));
      out.u8(static_cast<std::uint8_t>(c.info.scale));
      break;
    case kDateN:
      break;
    case kTimeN:
    case kDateTime2N:
      out.u8(static_cast<std::uint8_t>(c.info.scale));
      break;
    case kBigChar:
    case kBigVarChar:
    case kNChar:
    case kNVarChar:
      out.u16(c.plp ? 0xFFFF : static_cast<std::uint16_t>(c.max_bytes));
      out.put(kCollation, sizeof kCollation);
      break;
    case kBigVarBinary:
      out.u16(c.plp ? 0xFFFF : static_cast<std::uint16_t>(c.max_bytes));
      break;
    case kText:
    case kNText:
    case kImage:
      out.u32(c.wire == kNText ? 0x3FFFFFFF : 0x7FFFFFFF);
      if (c.wire != kImage) out.put(kCollation, sizeof kCollation);
      out.u16(0);  // table name (US_VARCHAR in 7.1)
      break;
  }
}

// ---- Rows and output parameters -------------------------------------------------------------

std::optional<std::string> RowEncoder::return_value(PacketWriter& out, const ReturnValue& rv) const {
  ColumnInfo info = rv.type;
  info.name = rv.name;
  info.nullable = true;  // parameters always travel in the nullable forms
  const WireColumn c = wire_column(info);
  if (c.legacy_blob) return "a (max) OUTPUT parameter cannot be sent to a TDS 7.1 client";
  RowBytes value;
  if (const Unfit why = encode(c, rv.value, value); why != Unfit::Fits) return describe(why, c, rv.value);
  constexpr std::uint8_t kOutputParameter = 0x01;
  out.u8(kTokenReturnValue);
  out.u16(static_cast<std::uint16_t>(rv.ordinal));
  TokenWriter(out, version_).b_varchar(rv.name);
  out.u8(kOutputParameter);
  write_column_flags(out, c);
  write_type_info(out, c);
  out.put(value.data(), value.size());
  return std::nullopt;
}

std::optional<std::string> RowEncoder::row(PacketWriter& out, std::span<const Value> values) {
  if (values.size() != columns_.size()) {
    return "row has " + std::to_string(values.size()) + " values for " + std::to_string(columns_.size()) + " columns";
  }
  row_.clear();
  row_.u8(kTokenRow);
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (const Unfit why = encode(columns_[i], values[i], row_); why != Unfit::Fits)
      return describe(why, columns_[i], values[i]);
  }
  out.put(row_.data(), row_.size());
  return std::nullopt;
}

}  // namespace erpsim::tds
