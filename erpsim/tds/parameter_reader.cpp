// RPC parameters: TYPE_INFO and TYPE_VARBYTE as clients send them, in every form SQL Server
// takes (fixed and nullable, short and long lengths, PLP chunks for the (max) types).

#include "tds/parameter_reader.h"

#include <cstring>
#include <optional>
#include <vector>

#include "tds/value_parsing.h"

namespace erpsim::tds {

namespace {

using Length = ParameterFormat::Length;

constexpr std::size_t kCollationSize = 5;
constexpr std::uint16_t kMaxLength = 0xFFFF;  // USHORT length of a (max) type: chunked values
constexpr std::int64_t kTicksPerSecond = 10'000'000;

ParameterFormat format(std::uint8_t wire, SqlType type, Length length, std::size_t fixed_size = 0) {
  ParameterFormat f;
  f.wire = wire;
  f.info.type = type;
  f.length = length;
  f.fixed_size = fixed_size;
  if (type == SqlType::Money) f.info.precision = 19, f.info.scale = 4;
  if (type == SqlType::SmallMoney) f.info.precision = 10, f.info.scale = 4;
  return f;
}

std::optional<ParameterFormat> fixed_type(std::uint8_t wire) {
  struct Fixed {
    std::uint8_t wire;
    SqlType type;
    std::size_t size;
  };
  static constexpr Fixed kFixed[] = {
      {kInt1, SqlType::TinyInt, 1},      {kBit, SqlType::Bit, 1},        {kInt2, SqlType::SmallInt, 2},
      {kInt4, SqlType::Int, 4},          {kInt8, SqlType::BigInt, 8},    {kFloat4, SqlType::Real, 4},
      {kFloat8, SqlType::Float, 8},      {kMoney4, SqlType::SmallMoney, 4}, {kMoney, SqlType::Money, 8},
      {kDateTime4, SqlType::SmallDateTime, 4}, {kDateTime, SqlType::DateTime, 8}, {kNull, SqlType::Int, 0},
  };
  for (const Fixed& f : kFixed)
    if (f.wire == wire) return format(wire, f.type, Length::Fixed, f.size);
  return std::nullopt;
}

// INTN, BITN, FLTN, MONEYN, DATETIMN and GUID: a size, which picks the type.
ParameterFormat read_sized(ByteReader& in, std::uint8_t wire) {
  const std::uint8_t size = in.u8();
  auto pick = [&](std::initializer_list<std::pair<std::uint8_t, SqlType>> sizes) {
    for (auto [s, t] : sizes)
      if (s == size) return format(wire, t, Length::Byte);
    throw ProtocolError("data type " + std::to_string(wire) + " of size " + std::to_string(size));
  };
  switch (wire) {
    case kIntN:
      return pick({{1, SqlType::TinyInt}, {2, SqlType::SmallInt}, {4, SqlType::Int}, {8, SqlType::BigInt}});
    case kBitN: return pick({{1, SqlType::Bit}});
    case kFloatN: return pick({{4, SqlType::Real}, {8, SqlType::Float}});
    case kMoneyN: return pick({{4, SqlType::SmallMoney}, {8, SqlType::Money}});
    case kDateTimeN: return pick({{4, SqlType::SmallDateTime}, {8, SqlType::DateTime}});
    default: return pick({{16, SqlType::UniqueIdentifier}});
  }
}

ParameterFormat read_decimal(ByteReader& in, std::uint8_t wire) {
  in.u8();  // the size follows from the precision
  ParameterFormat f = format(wire, SqlType::Decimal, Length::Byte);
  f.info.precision = in.u8();
  f.info.scale = in.u8();
  if (f.info.precision < 1 || f.info.precision > 38 || f.info.scale > f.info.precision)
    throw ProtocolError("decimal(" + std::to_string(f.info.precision) + "," + std::to_string(f.info.scale) + ")");
  return f;
}

ParameterFormat read_date_time(ByteReader& in, std::uint8_t wire) {
  const SqlType type = wire == kDateN ? SqlType::Date : wire == kTimeN ? SqlType::Time : SqlType::DateTime2;
  ParameterFormat f = format(wire, type, Length::Byte);
  if (wire != kDateN) f.info.scale = in.u8();
  if (f.info.scale > 7) throw ProtocolError("time scale " + std::to_string(f.info.scale));
  return f;
}

// char, varchar, nchar, nvarchar, binary, varbinary: a maximum length in bytes (one or two
// bytes long), the collation of the big character types.
ParameterFormat read_text_type(ByteReader& in, std::uint8_t wire) {
  const bool legacy = wire == kVarChar || wire == kChar || wire == kVarBinary || wire == kBinary;
  const std::size_t max = legacy ? in.u8() : in.u16();
  const bool wide = wire == kNVarChar || wire == kNChar;
  const bool binary = wire == kBigVarBinary || wire == kBigBinary || wire == kVarBinary || wire == kBinary;
  const bool fixed = wire == kChar || wire == kBigChar || wire == kNChar;
  const SqlType type = binary ? SqlType::VarBinary
                       : wide ? (fixed ? SqlType::NChar : SqlType::NVarChar)
                              : (fixed ? SqlType::Char : SqlType::VarChar);
  const bool chunked = !legacy && !fixed && max == kMaxLength;
  ParameterFormat f = format(wire, type, chunked ? Length::Chunked : legacy ? Length::Byte : Length::Short);
  f.info.max_length = chunked;
  f.info.length = chunked ? 0 : static_cast<int>(wide ? max / 2 : max);
  if (!legacy && !binary) in.bytes(kCollationSize);  // the database's: varchar data is read as code page 1250
  return f;
}

// text, ntext, image: taken as the (max) types.
ParameterFormat read_long_type(ByteReader& in, std::uint8_t wire) {
  in.u32();
  const SqlType type = wire == kImage ? SqlType::VarBinary : wire == kNText ? SqlType::NVarChar : SqlType::VarChar;
  ParameterFormat f = format(wire, type, Length::Long);
  f.info.max_length = true;
  if (wire != kImage) in.bytes(kCollationSize);
  return f;
}

const char* unsupported_type_name(std::uint8_t wire) {
  switch (wire) {
    case kDateTimeOffsetN: return "datetimeoffset";
    case kXml: return "xml";
    case kSqlVariant: return "sql_variant";
    case kUdt: return "a user-defined type";
    case kTableValued: return "a table type (table-valued parameters)";
    default: return nullptr;
  }
}

// The value's bytes, or none for NULL.
std::optional<std::vector<std::uint8_t>> value_bytes(ByteReader& in, const ParameterFormat& f) {
  auto take = [&](std::size_t n) {
    auto b = in.bytes(n);
    return std::vector<std::uint8_t>(b.begin(), b.end());
  };
  switch (f.length) {
    case Length::Fixed:
      if (f.fixed_size == 0) return std::nullopt;
      return take(f.fixed_size);
    case Length::Byte: {
      const std::size_t n = in.u8();
      if (n == 0) return std::nullopt;
      return take(n);
    }
    case Length::Short: {
      const std::size_t n = in.u16();
      if (n == kMaxLength) return std::nullopt;
      return take(n);
    }
    case Length::Long: {
      const std::uint32_t n = in.u32();
      if (n == 0xFFFFFFFF) return std::nullopt;
      return take(n);
    }
    case Length::Chunked: break;
  }
  if (in.u64() == ~0ULL) return std::nullopt;
  std::vector<std::uint8_t> out;
  while (const std::uint32_t chunk = in.u32()) {
    auto b = in.bytes(chunk);
    out.insert(out.end(), b.begin(), b.end());
  }
  return out;
}

std::uint64_t little_endian(const std::vector<std::uint8_t>& b, std::size_t from, std::size_t n) {
  std::uint64_t v = 0;
  for (std::size_t i = 0; i < n; ++i) v |= static_cast<std::uint64_t>(b[from + i]) << (8 * i);
  return v;
}

void expect_size(const std::vector<std::uint8_t>& b, std::initializer_list<std::size_t> sizes) {
  for (std::size_t s : sizes)
    if (b.size() == s) return;
  throw ProtocolError("a parameter value of " + std::to_string(b.size()) + " bytes does not fit its type");
}

Value integer(const std::vector<std::uint8_t>& b, SqlType type) {
  expect_size(b, {1, 2, 4, 8});
  const std::uint64_t raw = little_endian(b, 0, b.size());
  if (type == SqlType::TinyInt || type == SqlType::Bit) return std::int64_t{type == SqlType::Bit ? raw != 0 : static_cast<std::int64_t>(raw)};
  const int shift = static_cast<int>(64 - 8 * b.size());
  return static_cast<std::int64_t>(raw << shift) >> shift;  // sign-extended
}

Value floating(const std::vector<std::uint8_t>& b) {
  expect_size(b, {4, 8});
  if (b.size() == 4) {
    float f;
    const auto bits = static_cast<std::uint32_t>(little_endian(b, 0, 4));
    std::memcpy(&f, &bits, 4);
    return static_cast<double>(f);
  }
  double d;
  const std::uint64_t bits = little_endian(b, 0, 8);
  std::memcpy(&d, &bits, 8);
  return d;
}

Value money(const std::vector<std::uint8_t>& b) {
  expect_size(b, {4, 8});
  // money: the high half first, then the low half; smallmoney: one int32. Units of 1/10000.
  const std::int64_t units = b.size() == 4 ? static_cast<std::int32_t>(little_endian(b, 0, 4))
                                           : static_cast<std::int64_t>(little_endian(b, 0, 4) << 32 | little_endian(b, 4, 4));
  const unsigned __int128 magnitude = units < 0 ? -static_cast<__int128>(units) : units;
  return format_scaled(magnitude, 4, units < 0);
}

Value decimal(const std::vector<std::uint8_t>& b, int scale) {
  expect_size(b, {5, 9, 13, 17});
  unsigned __int128 magnitude = 0;
  for (std::size_t i = b.size() - 1; i >= 1; --i) magnitude = magnitude << 8 | b[i];
  return format_scaled(magnitude, scale, b[0] == 0);
}

std::string date_time_text(std::int64_t days, std::int64_t ticks) {
  return format_date(days) + " " + format_time(ticks, 7);
}

Value legacy_date_time(const std::vector<std::uint8_t>& b) {
  expect_size(b, {4, 8});
  const std::int64_t days1900 = days_from_civil(1900, 1, 1);
  if (b.size() == 4)  // smalldatetime: days since 1900 and minutes
    return date_time_text(days1900 + static_cast<std::int64_t>(little_endian(b, 0, 2)),
                          static_cast<std::int64_t>(little_endian(b, 2, 2)) * 60 * kTicksPerSecond);
  const auto days = static_cast<std::int32_t>(little_endian(b, 0, 4));
  const auto three_hundredths = static_cast<std::int64_t>(little_endian(b, 4, 4));
  return date_time_text(days1900 + days, (three_hundredths * kTicksPerSecond + 150) / 300);
}

Value date_time(const std::vector<std::uint8_t>& b, const ColumnInfo& info) {
  const std::size_t time_size = info.scale <= 2 ? 3 : info.scale <= 4 ? 4 : 5;
  if (info.type == SqlType::Date) {
    expect_size(b, {3});
    return format_date(static_cast<std::int64_t>(little_endian(b, 0, 3)));
  }
  expect_size(b, {info.type == SqlType::Time ? time_size : time_size + 3});
  std::int64_t ticks = static_cast<std::int64_t>(little_endian(b, 0, time_size));
  for (int i = info.scale; i < 7; ++i) ticks *= 10;
  if (ticks >= 86400 * kTicksPerSecond) throw ProtocolError("a time of day beyond midnight");
  if (info.type == SqlType::Time) return format_time(ticks, 7);
  return date_time_text(static_cast<std::int64_t>(little_endian(b, time_size, 3)), ticks);
}

Value decode(const std::vector<std::uint8_t>& b, const ColumnInfo& info) {
  switch (info.type) {
    case SqlType::TinyInt:
    case SqlType::SmallInt:
    case SqlType::Int:
    case SqlType::BigInt:
    case SqlType::Bit: return integer(b, info.type);
    case SqlType::Real:
    case SqlType::Float: return floating(b);
    case SqlType::Money:
    case SqlType::SmallMoney: return money(b);
    case SqlType::Decimal: return decimal(b, info.scale);
    case SqlType::DateTime:
    case SqlType::SmallDateTime: return legacy_date_time(b);
    case SqlType::Date:
    case SqlType::Time:
    case SqlType::DateTime2: return date_time(b, info);
    case SqlType::UniqueIdentifier: expect_size(b, {16}); return format_guid(b.data());
    case SqlType::NChar:
    case SqlType::NVarChar:
      if (b.size() % 2 != 0) throw ProtocolError("Unicode text of an odd number of bytes");
      return utf16le_to_utf8(b);
    case SqlType::Char:
    case SqlType::VarChar: return cp1250_to_utf8(b);
    case SqlType::VarBinary: return Bytes(b);
  }
  return {};
}

}  // namespace

ParameterFormat read_type_info(ByteReader& in) {
  const std::uint8_t wire = in.u8();
  if (auto f = fixed_type(wire)) return *f;
  if (const char* name = unsupported_type_name(wire)) throw unsupported_error(std::string("parameters of type ") + name, 1);
  switch (wire) {
    case kIntN:
    case kBitN:
    case kFloatN:
    case kMoneyN:
    case kDateTimeN:
    case kGuid: return read_sized(in, wire);
    case kDecimalN:
    case kNumericN:
    case kDecimal:
    case kNumeric: return read_decimal(in, wire);
    case kDateN:
    case kTimeN:
    case kDateTime2N: return read_date_time(in, wire);
    case kText:
    case kNText:
    case kImage: return read_long_type(in, wire);
    case kBigVarChar:
    case kBigChar:
    case kNVarChar:
    case kNChar:
    case kBigVarBinary:
    case kBigBinary:
    case kVarChar:
    case kChar:
    case kVarBinary:
    case kBinary: return read_text_type(in, wire);
    default: throw ProtocolError("unknown data type " + std::to_string(wire) + " in a parameter");
  }
}

Value read_value(ByteReader& in, const ParameterFormat& format) {
  const auto bytes = value_bytes(in, format);
  if (!bytes) return {};
  return decode(*bytes, format.info);
}

}  // namespace erpsim::tds
