// The values of a column checked and encoded in one pass into the row's bytes: numbers from
// any of the engine's forms, dates and times from its text, text measured as it is encoded.

#include "tds/value_encoders.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "tds/protocol.h"
#include "tds/text_codec.h"
#include "tds/value_parsing.h"

namespace erpsim::tds {

namespace {

constexpr std::int64_t kTicksPerDay = 864'000'000'000;
const std::int64_t kDays1753 = days_from_civil(1753, 1, 1);  // the first of datetime
const std::int64_t kDays1900 = days_from_civil(1900, 1, 1);  // the first of smalldatetime, datetime's zero
const std::int64_t kDays2079 = days_from_civil(2079, 6, 6);  // the last of smalldatetime

// ---- Values read into the numbers of the wire forms ----------------------------------------

// An exact number from any of the value's forms, scaled by 10^scale.
std::optional<__int128> scaled_number(const ValueView& v, int scale) {
  if (const auto* i = std::get_if<std::int64_t>(&v)) return static_cast<__int128>(*i) * pow10(scale);
  if (const auto* s = std::get_if<std::string_view>(&v)) return parse_scaled(*s, scale);
  if (const auto* d = std::get_if<double>(&v)) {
    if (!std::isfinite(*d)) return std::nullopt;
    char buf[400];
    std::snprintf(buf, sizeof buf, "%.*f", scale, *d);
    return parse_scaled(buf, scale);
  }
  return std::nullopt;
}

std::optional<double> real_number(const ValueView& v) {
  if (const auto* d = std::get_if<double>(&v)) return *d;
  if (const auto* i = std::get_if<std::int64_t>(&v)) return static_cast<double>(*i);
  if (const auto* s = std::get_if<std::string_view>(&v)) {
    double d = 0;
    auto [end, ec] = std::from_chars(s->data(), s->data() + s->size(), d);
    if (ec == std::errc() && end == s->data() + s->size()) return d;
  }
  return std::nullopt;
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

// Text and binary data go behind a length: eight bytes and a chunk's four for the (max) types
// in chunks, a text pointer and timestamp and four for the legacy ones, else two.
std::size_t length_prefix(const WireColumn& c) { return c.plp ? 12 : c.legacy_blob ? 29 : 2; }

// The room a value of `length` bytes of data takes: its length prefix, the data, and a
// chunked value's terminator.
std::size_t data_room(const WireColumn& c, std::size_t length) { return length_prefix(c) + length + 4; }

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

// What the client is told of a value (`what`) that does not fit column `c`.
std::string unfit(const WireColumn& c, const std::string& what) {
  return "value " + what + " does not fit column '" + c.info.name + "' of type " + type_name(c.info.type);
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

// A date or time as the text clients before 7.3 get, ASCII in UTF-16.
[[gnu::noinline]] void put_date_time_text(RowBytes& out, const WireColumn& c, std::int64_t days, std::int64_t ticks) {
  const std::string text = date_time_text(c, days, ticks);
  std::uint8_t* d = out.room(data_room(c, 2 * text.size()));
  finish_data(out, c, d, write_utf16le(d + length_prefix(c), text));
}

// An integer from a value of another kind than an integer: read as an exact number without
// decimals. Out of encode_integer's way, which then calls nothing.
[[gnu::noinline]] Unfit encode_integer_of_other_kind(const WireColumn& c, const ValueView& v, RowBytes& out) {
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

}  // namespace

__int128 pow10(int n) {
  static const auto table = [] {
    std::array<__int128, 39> powers{};
    powers[0] = 1;
    for (std::size_t i = 1; i < powers.size(); ++i) powers[i] = powers[i - 1] * 10;
    return powers;
  }();
  return table[static_cast<std::size_t>(n)];
}

void RowBytes::grow(std::size_t n) {
  const std::size_t used = size();
  bytes_.resize(std::max(2 * bytes_.size(), used + n));
  at_ = bytes_.data() + used;
  limit_ = bytes_.data() + bytes_.size();
}

// Why `v` does not fit its column, for the client.
std::string describe(Unfit why, const WireColumn& c, const ValueView& v) {
  const auto* text = std::get_if<std::string_view>(&v);
  switch (why) {
    case Unfit::Null: return unfit(c, "NULL");
    case Unfit::Value: return unfit(c, text ? "'" + std::string(*text) + "'" : "of another kind");
    case Unfit::Range: return unfit(c, "out of range");
    case Unfit::Length: return unfit(c, "longer than declared");
    case Unfit::Kind:
    case Unfit::Fits: break;
  }
  return unfit(c, "of another kind");
}

Unfit encode_null(const WireColumn& c, RowBytes& out) {
  if (c.fixed) return Unfit::Null;
  // A length of all ones; length 0 for the N types, the GUID and the text pointer of
  // text/ntext/image.
  const std::size_t length = c.plp ? 8 : c.length_prefix_16 ? 2 : 1;
  store8(out.room(8), length == 1 ? 0 : ~0ULL);
  out.take(length);
  return Unfit::Fits;
}

// tinyint, smallint, int, bigint
Unfit encode_integer(const WireColumn& c, const ValueView& v, RowBytes& out) {
  const auto* integer = std::get_if<std::int64_t>(&v);
  if (!integer) return encode_integer_of_other_kind(c, v, out);
  if (*integer < c.low || *integer > c.high) return Unfit::Range;
  put_sized(out, c, static_cast<std::uint64_t>(*integer), c.size);
  return Unfit::Fits;
}

Unfit encode_bit(const WireColumn& c, const ValueView& v, RowBytes& out) {
  const auto* integer = std::get_if<std::int64_t>(&v);
  if (!integer) return encode_integer_of_other_kind(c, v, out);
  put_sized(out, c, *integer != 0, 1);
  return Unfit::Fits;
}

Unfit encode_real(const WireColumn& c, const ValueView& v, RowBytes& out) {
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
Unfit encode_exact(const WireColumn& c, const ValueView& v, RowBytes& out) {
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

// datetime, smalldatetime, date, time, datetime2: from the engine's text.
Unfit encode_date_time(const WireColumn& c, const ValueView& v, RowBytes& out) {
  const auto* text = std::get_if<std::string_view>(&v);
  const std::optional<DateTimeParts> parts = text ? parse_date_time(*text) : std::nullopt;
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
    const int time_bytes = c.wire == kDateN ? 0 : c.wire == kTimeN ? c.size : c.size - 3;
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
Unfit encode_varying_text(const WireColumn& c, const ValueView& v, RowBytes& out) {
  const auto* text = std::get_if<std::string_view>(&v);
  if (!text) return Unfit::Kind;
  // A character takes at least one byte of UTF-8 for each of its units.
  std::uint8_t* d = out.room(2 + (c.wide ? 2 : 1) * text->size());
  const std::size_t length = c.wide ? write_utf16le(d + 2, *text) : write_cp1250(d + 2, *text);
  if (length > c.max_bytes) return Unfit::Length;
  d[0] = static_cast<std::uint8_t>(length);
  d[1] = static_cast<std::uint8_t>(length >> 8);
  out.take(2 + length);
  return Unfit::Fits;
}

// char, varchar, nchar, nvarchar: encoded, then measured, then checked against the declared
// length; padded to a fixed one.
Unfit encode_text(const WireColumn& c, const ValueView& v, RowBytes& out) {
  const auto* text = std::get_if<std::string_view>(&v);
  if (!text) return Unfit::Kind;
  const std::size_t unit = c.wide ? 2 : 1;
  const std::size_t prefix = length_prefix(c);
  // A character takes at least one byte of UTF-8 for each of its units.
  std::uint8_t* d = out.room(data_room(c, unit * std::max(text->size(), c.pad_to)));
  std::uint8_t* data = d + prefix;
  const std::size_t text_bytes = c.wide ? write_utf16le(data, *text) : write_cp1250(data, *text);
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
Unfit encode_binary(const WireColumn& c, const ValueView& v, RowBytes& out) {
  const auto* bytes = std::get_if<std::span<const std::uint8_t>>(&v);
  const auto* text = std::get_if<std::string_view>(&v);
  if (!bytes && !text) return Unfit::Kind;
  const std::size_t length = bytes ? bytes->size() : text->size();
  if (c.max_bytes != 0 && length > c.max_bytes) return Unfit::Length;
  std::uint8_t* d = out.room(data_room(c, length));
  if (length > 0) std::memcpy(d + length_prefix(c), bytes ? static_cast<const void*>(bytes->data()) : text->data(), length);
  finish_data(out, c, d, length);
  return Unfit::Fits;
}

Unfit encode_guid(const WireColumn&, const ValueView& v, RowBytes& out) {
  const auto* text = std::get_if<std::string_view>(&v);
  std::uint8_t* d = out.room(17);
  if (!text || !parse_guid(*text, d + 1)) return Unfit::Value;
  d[0] = 16;
  out.take(17);
  return Unfit::Fits;
}

}  // namespace erpsim::tds
