// Result sets on the wire: each column's wire form chosen once for the client's TDS version
// (its encoder with it), each row's values encoded into the row's bytes, which go to the
// packets only when every value fitted.

#include "tds/row_encoder.h"

#include <algorithm>

#include "tds/tokens.h"

namespace erpsim::tds {

namespace {

std::uint8_t decimal_size(int precision) {
  return precision <= 9 ? 5 : precision <= 19 ? 9 : precision <= 28 ? 13 : 17;
}
std::uint8_t time_size(int scale) { return scale <= 2 ? 3 : scale <= 4 ? 4 : 5; }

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

}  // namespace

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
  const ValueView view = view_of(rv.value);
  if (const Unfit why = encode(c, view, value); why != Unfit::Fits) return describe(why, c, view);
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

std::optional<std::string> RowEncoder::row(PacketWriter& out, std::span<const ValueView> values) {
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
