// The values of a column checked and encoded in one pass into the row's bytes: numbers from
// any of the engine's forms, text measured as it is encoded. Dates and times are
// date_time_encoder.cpp's.

#include "tds/value_encoders.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "tds/protocol.h"
#include "tds/text_codec.h"
#include "tds/value_bytes.h"
#include "tds/value_parsing.h"

namespace erpsim::tds {

namespace {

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

// What the client is told of a value (`what`) that does not fit column `c`.
std::string unfit(const WireColumn& c, const std::string& what) {
  return "value " + what + " does not fit column '" + c.info.name + "' of type " + type_name(c.info.type);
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
