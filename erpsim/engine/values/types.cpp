// Facts about the T-SQL types (families, precedence, declarations), the errors the engine
// raises, text lengths as the types count them, and the case and white space of names and
// texts.

#include "engine/values/types.h"

#include <cctype>
#include <cstdio>

namespace erpsim {

bool is_string(SqlType t) {
  return t == SqlType::Char || t == SqlType::VarChar || t == SqlType::NChar || t == SqlType::NVarChar;
}
bool is_unicode(SqlType t) { return t == SqlType::NChar || t == SqlType::NVarChar; }
bool is_integer(SqlType t) {
  return t == SqlType::TinyInt || t == SqlType::SmallInt || t == SqlType::Int || t == SqlType::BigInt ||
         t == SqlType::Bit;
}
bool is_exact_numeric(SqlType t) {
  return is_integer(t) || t == SqlType::Decimal || t == SqlType::Money || t == SqlType::SmallMoney;
}
bool is_decimal_kind(SqlType t) { return t == SqlType::Decimal || t == SqlType::Money || t == SqlType::SmallMoney; }
bool is_numeric(SqlType t) { return is_exact_numeric(t) || t == SqlType::Real || t == SqlType::Float; }
bool is_datetime(SqlType t) {
  return t == SqlType::DateTime || t == SqlType::SmallDateTime || t == SqlType::DateTime2 || t == SqlType::Date ||
         t == SqlType::Time;
}

int precedence(SqlType t) {
  switch (t) {
    case SqlType::DateTime2: return 30;
    case SqlType::DateTime: return 29;
    case SqlType::SmallDateTime: return 28;
    case SqlType::Date: return 27;
    case SqlType::Time: return 26;
    case SqlType::Float: return 25;
    case SqlType::Real: return 24;
    case SqlType::Decimal: return 23;
    case SqlType::Money: return 22;
    case SqlType::SmallMoney: return 21;
    case SqlType::BigInt: return 20;
    case SqlType::Int: return 19;
    case SqlType::SmallInt: return 18;
    case SqlType::TinyInt: return 17;
    case SqlType::Bit: return 16;
    case SqlType::UniqueIdentifier: return 15;
    case SqlType::NVarChar: return 14;
    case SqlType::NChar: return 13;
    case SqlType::VarChar: return 12;
    case SqlType::Char: return 11;
    case SqlType::VarBinary: return 10;
  }
  return 0;
}

TypeInfo higher(const TypeInfo& a, const TypeInfo& b) { return precedence(a.type) >= precedence(b.type) ? a : b; }

std::string type_text(const TypeInfo& t) {
  std::string s = type_name(t.type);
  if (is_string(t.type) || t.type == SqlType::VarBinary)
    s += t.max_length ? "(max)" : std::string("(") + std::to_string(t.length) + ")";
  else if (t.type == SqlType::Decimal)
    s += std::string("(") + std::to_string(t.precision) + std::string(",") + std::to_string(t.scale) + ")";
  return s;
}

TypeInfo int_type() { return {SqlType::Int}; }
TypeInfo bigint_type() { return {SqlType::BigInt}; }
TypeInfo bit_type() { return {SqlType::Bit}; }
TypeInfo float_type() { return {SqlType::Float}; }
TypeInfo decimal_type(int precision, int scale) { return {SqlType::Decimal, 0, false, precision, scale}; }
TypeInfo varchar_type(int length, bool unicode) {
  TypeInfo t{unicode ? SqlType::NVarChar : SqlType::VarChar};
  if (length <= 0 || length > (unicode ? 4000 : 8000))
    t.max_length = true;
  else
    t.length = length;
  return t;
}
TypeInfo datetime_type() { return {SqlType::DateTime}; }

SqlError::SqlError(int number, std::string text, int severity, int state)
    : ServerError(number, std::move(text), severity, state) {}

SqlError syntax_error_near(std::string_view token) {
  SqlError e(102, "Incorrect syntax near '" + std::string(token) + "'.");
  e.compile_time = true;
  return e;
}

SqlError unsupported(std::string_view construct, int line) {
  SqlError e(unsupported_error(construct, line));
  e.compile_time = true;
  e.line = line;
  return e;
}

DateFormat parse_dateformat(std::string_view s) {
  const std::string l = lower(s);
  if (l == "mdy") return DateFormat::mdy;
  if (l == "dmy") return DateFormat::dmy;
  if (l == "ymd") return DateFormat::ymd;
  if (l == "ydm") return DateFormat::ydm;
  if (l == "myd") return DateFormat::myd;
  if (l == "dym") return DateFormat::dym;
  throw SqlError(2741, "SET DATEFORMAT date order '" + std::string(s) + "' is invalid.");
}

std::int64_t pack_type(const TypeInfo& t) {
  return static_cast<std::int64_t>(t.type) | (static_cast<std::int64_t>(t.scale) << 6) |
         (static_cast<std::int64_t>(t.precision) << 12) | (static_cast<std::int64_t>(t.max_length) << 18) |
         (static_cast<std::int64_t>(t.length) << 19);
}

TypeInfo unpack_type(std::int64_t c) {
  TypeInfo t;
  t.type = static_cast<SqlType>(c & 63);
  t.scale = static_cast<int>((c >> 6) & 63);
  t.precision = static_cast<int>((c >> 12) & 63);
  t.max_length = ((c >> 18) & 1) != 0;
  t.length = static_cast<int>(c >> 19);
  return t;
}

namespace {

constexpr std::int64_t kToColumn = 8, kAnsiWarningsOff = 16, kImplicit = 32, kStyleShift = 6;

}  // namespace

std::int64_t pack_options(const ConversionOptions& o) {
  return static_cast<std::int64_t>(o.dateformat) | (o.to_column ? kToColumn : 0) |
         (o.ansi_warnings ? 0 : kAnsiWarningsOff) | (o.implicit ? kImplicit : 0) |
         (static_cast<std::int64_t>(o.style) << kStyleShift);
}

ConversionOptions unpack_options(std::int64_t c) {
  ConversionOptions o;
  o.dateformat = static_cast<DateFormat>(c & 7);
  o.to_column = (c & kToColumn) != 0;
  o.ansi_warnings = (c & kAnsiWarningsOff) == 0;
  o.implicit = (c & kImplicit) != 0;
  o.style = static_cast<int>(c >> kStyleShift);
  return o;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

std::string lower(std::string_view s) {
  std::string r(s);
  for (char& c : r)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return r;
}

std::size_t text_length(std::string_view s, bool unicode) {
  std::size_t n = 0;
  for (unsigned char c : s) {
    if ((c & 0xC0) != 0x80) ++n;
    if (unicode && c >= 0xF0) ++n;  // a surrogate pair in UTF-16
  }
  return n;
}

std::string text_prefix(std::string_view s, std::size_t n, bool unicode) {
  std::size_t units = 0, i = 0;
  for (; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if ((c & 0xC0) == 0x80) continue;
    units += unicode && c >= 0xF0 ? 2 : 1;
    if (units > n) break;
  }
  return std::string(s.substr(0, i));
}

std::string format_float(double v, int style) {
  if (v == 0 && style != 1 && style != 2) return "0";
  char buf[64];
  const char* format = style == 1 ? "%.7e" : style == 2 ? "%.15e" : style == 3 ? "%.17g" : "%.6g";
  std::snprintf(buf, sizeof buf, format, v);
  std::string s = buf;
  // SQL Server writes three exponent digits: 1e+006.
  const auto e = s.find('e');
  if (e != std::string::npos) {
    std::string digits = s.substr(e + 2);
    if (digits.size() < 3) digits = std::string(3 - digits.size(), '0') + digits;
    s = s.substr(0, e + 2) + digits;
  }
  return s;
}

}  // namespace erpsim
