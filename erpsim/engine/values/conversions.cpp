// Conversions between T-SQL values: CAST, CONVERT and the implicit ones. Date/time texts are
// read and written in date_time_text.cpp.
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "engine/values/date_time_numbers.h"
#include "engine/values/decimal.h"
#include "engine/values/money_text.h"
#include "engine/values/types.h"

namespace erpsim {

namespace {

bool parse_int_text(std::string_view s, std::int64_t& out) {
  s = trim(s);
  if (s.empty()) {
    out = 0;
    return true;
  }
  bool neg = false;
  std::size_t i = 0;
  if (s[0] == '-' || s[0] == '+') {
    neg = s[0] == '-';
    i = 1;
  }
  if (i == s.size()) return false;
  std::int64_t v = 0;
  for (; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    if (v > (std::numeric_limits<std::int64_t>::max() - (s[i] - '0')) / 10) return false;
    v = v * 10 + (s[i] - '0');
  }
  out = neg ? -v : v;
  return true;
}

// Plain decimal or scientific text; `allow_exponent` for float targets.
bool parse_number_text(std::string_view s, bool allow_exponent, double& out) {
  s = trim(s);
  if (s.empty()) return false;
  std::size_t i = 0;
  if (s[0] == '-' || s[0] == '+') i = 1;
  bool digits = false, dot = false;
  for (; i < s.size(); ++i) {
    if (s[i] >= '0' && s[i] <= '9')
      digits = true;
    else if (s[i] == '.' && !dot)
      dot = true;
    else
      break;
  }
  if (!digits) return false;
  if (i < s.size()) {
    if (!allow_exponent || (s[i] != 'e' && s[i] != 'E')) return false;
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    if (i == s.size()) return false;
    for (; i < s.size(); ++i)
      if (s[i] < '0' || s[i] > '9') return false;
  }
  out = std::strtod(std::string(s).c_str(), nullptr);
  return true;
}

// How messages name the type of character data; text held by another type reads as varchar.
std::string character_type_name(const TypeInfo& from) { return is_string(from.type) ? type_name(from.type) : "varchar"; }

[[noreturn]] void conversion_failed(const std::string& text, const TypeInfo& from, const TypeInfo& to) {
  const std::string from_name = character_type_name(from);
  if (is_integer(to.type))
    throw SqlError(245, "Conversion failed when converting the " + from_name + " value '" + text +
                            "' to data type " + type_name(to.type) + ".");
  if (is_datetime(to.type))
    throw SqlError(241, "Conversion failed when converting date and/or time from character string.");
  if (to.type == SqlType::UniqueIdentifier)
    throw SqlError(8169, "Conversion failed when converting from a character string to uniqueidentifier.");
  throw SqlError(8114, "Error converting data type " + from_name + " to " + type_name(to.type) + ".");
}

// How overflow messages name the source of a conversion.
std::string source_name(const TypeInfo& from) {
  return from.type == SqlType::Decimal ? "numeric" : type_name(from.type);
}

// A float at `scale`, read from its shortest exact decimal form, as SQL Server rounds it.
std::optional<Decimal> float_decimal(double d, int scale) {
  if (!std::isfinite(d)) return std::nullopt;
  char buf[64];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
  if (ec != std::errc()) return std::nullopt;
  const std::string_view text(buf, static_cast<std::size_t>(end - buf));
  const auto e = text.find('e');
  auto mantissa = parse_decimal(text.substr(0, e));
  if (!mantissa) return std::nullopt;
  mantissa->scale -= std::atoi(std::string(text.substr(e + 1)).c_str());
  return rescale(*mantissa, scale);
}

// The exact value of a number of any kind; nullopt for text that is no decimal number.
std::optional<Decimal> exact_value(const Value& v) {
  if (auto* i = std::get_if<std::int64_t>(&v)) return Decimal{*i, 0};
  if (auto* s = std::get_if<std::string>(&v)) return parse_decimal(*s);
  if (auto* d = std::get_if<double>(&v)) return float_decimal(*d, 17);
  return std::nullopt;
}

// Whether an integer type holds v; bit holds any value, as 0 or 1.
bool fits_integer_type(__int128 v, SqlType t) {
  switch (t) {
    case SqlType::TinyInt: return v >= 0 && v <= 255;
    case SqlType::SmallInt: return v >= -32768 && v <= 32767;
    case SqlType::Int: return v >= INT32_MIN && v <= INT32_MAX;
    case SqlType::BigInt: return v >= INT64_MIN && v <= INT64_MAX;
    default: return true;
  }
}

std::int64_t integer_of_type(__int128 v, SqlType t) {
  return t == SqlType::Bit ? v != 0 : static_cast<std::int64_t>(v);
}

std::string value_as_text(const Value& v, const TypeInfo& from, const ConversionOptions& o) {
  if (is_decimal_kind(from.type)) {
    // Money shows 2 decimals (with a comma between every three digits in style 1), or 4 in
    // styles 2 and 126.
    const bool four = o.style == 2 || o.style == 126;
    const int scale = from.type == SqlType::Decimal ? from.scale : four ? 4 : 2;
    if (auto d = exact_value(v))
      if (auto r = rescale(*d, scale))
        return from.type != SqlType::Decimal && o.style == 1 ? with_thousands_commas(decimal_text(*r)) : decimal_text(*r);
  }
  if (auto* i = std::get_if<std::int64_t>(&v)) {
    if (from.type == SqlType::Float || from.type == SqlType::Real) return format_float(static_cast<double>(*i), o.style);
    return std::to_string(*i);
  }
  if (auto* d = std::get_if<double>(&v)) {
    if (is_integer(from.type)) return std::to_string(static_cast<std::int64_t>(*d));
    return format_float(*d, o.style);
  }
  if (auto* s = std::get_if<std::string>(&v)) {
    if (is_datetime(from.type)) return datetime_to_text(*s, from.type, o.style);
    return *s;
  }
  const auto& b = std::get<Bytes>(v);
  return std::string(b.begin(), b.end());
}

// Into decimal, numeric, money or smallmoney: exact, rounded half away from zero.
std::string to_decimal_text(const Value& v, const TypeInfo& from, const TypeInfo& to, bool from_text) {
  std::optional<Decimal> d;
  if (auto* x = std::get_if<double>(&v)) {
    d = float_decimal(*x, value_scale(to));
  } else {
    d = exact_value(v);
    if (!d && from_text) conversion_failed(std::get<std::string>(v), from, to);
    if (d) d = rescale(*d, value_scale(to));
  }
  if (!d || !fits(*d, to)) throw arithmetic_overflow(source_name(from), to);
  return decimal_text(*d);
}

// The value's text when it is character data; null otherwise (date/time, GUID and decimal
// values are held as text too, but in canonical forms of their own).
const std::string* character_text(const Value& v, const TypeInfo& from) {
  const auto* text = std::get_if<std::string>(&v);
  const bool from_text = text && !is_datetime(from.type) && from.type != SqlType::UniqueIdentifier &&
                         !is_decimal_kind(from.type);
  return from_text ? text : nullptr;
}

// SQL Server words an integer overflow by what was converted. An int (or a smaller integer)
// that tinyint or smallint cannot hold is error 220 with its value, anything else exact 8115.
std::int64_t exact_to_integer(__int128 v, const TypeInfo& from, const TypeInfo& to) {
  if (fits_integer_type(v, to.type)) return integer_of_type(v, to.type);
  if (is_integer(from.type) && from.type != SqlType::BigInt &&
      (to.type == SqlType::TinyInt || to.type == SqlType::SmallInt))
    throw SqlError(220, "Arithmetic overflow error for data type " + type_name(to.type) + ", value = " +
                            std::to_string(static_cast<std::int64_t>(v)) + ".");
  throw arithmetic_overflow("expression", to);
}

// A float loses its fraction; beyond the type it is error 232 with the value as %f writes it.
std::int64_t float_to_integer(double d, const TypeInfo& to) {
  if (std::isfinite(d) && std::fabs(d) < 1e19 && fits_integer_type(static_cast<__int128>(std::trunc(d)), to.type))
    return integer_of_type(static_cast<__int128>(std::trunc(d)), to.type);
  char value[400];
  std::snprintf(value, sizeof value, "%f", d);
  throw SqlError(232, "Arithmetic overflow error for type " + type_name(to.type) + ", value = " + value + ".");
}

// A text of digits beyond the type is error 244 (248 for int), naming the text as it came.
std::int64_t text_to_integer(const std::string& text, const TypeInfo& from, const TypeInfo& to) {
  std::int64_t i;
  if (parse_int_text(text, i)) {
    if (fits_integer_type(i, to.type)) return integer_of_type(i, to.type);
    const std::string value = "The conversion of the " + character_type_name(from) + " value '" + text + "' overflowed ";
    if (to.type == SqlType::Int) throw SqlError(248, value + "an int column.");
    throw SqlError(244, value + (to.type == SqlType::TinyInt ? "an INT1" : "an INT2") + " column. Use a larger integer column.");
  }
  if (to.type == SqlType::Bit) {
    const std::string l = lower(trim(text));
    if (l == "true") return 1;
    if (l == "false") return 0;
  }
  conversion_failed(text, from, to);
}

// Into bit, tinyint, smallint, int or bigint.
Value to_integer(const Value& v, const TypeInfo& from, const TypeInfo& to, const ConversionOptions& o) {
  if (counts_days(from.type)) return exact_to_integer(whole_days_of_datetime(std::get<std::string>(v)), from, to);
  if (const std::string* text = character_text(v, from)) return text_to_integer(*text, from, to);
  if (auto* d = std::get_if<double>(&v)) return float_to_integer(*d, to);
  if (auto d = exact_value(v)) {
    // Decimals lose their fraction; money is rounded.
    __int128 whole = d->units;
    for (int i = 0; i < d->scale; ++i) whole /= 10;
    if (from.type == SqlType::Money || from.type == SqlType::SmallMoney) whole = rescale(*d, 0)->units;
    return exact_to_integer(whole, from, to);
  }
  conversion_failed(value_as_text(v, from, o), from, to);
}

// Into float or real.
double float_value(const Value& v, const TypeInfo& from, const TypeInfo& to, const ConversionOptions& o) {
  if (counts_days(from.type)) return days_of_datetime(std::get<std::string>(v));
  if (auto* d = std::get_if<double>(&v)) return *d;
  if (auto* i = std::get_if<std::int64_t>(&v)) return static_cast<double>(*i);
  const auto* text = std::get_if<std::string>(&v);
  const std::string* characters = character_text(v, from);
  double d = 0;
  if (text && is_decimal_kind(from.type)) return std::strtod(text->c_str(), nullptr);
  if (characters && parse_number_text(*characters, true, d)) return d;
  if (characters && trim(*characters).empty()) return 0.0;
  conversion_failed(value_as_text(v, from, o), from, to);
}

// Into float, or real: 4 bytes, the nearest of their values (held as a double all the same).
Value to_float(const Value& v, const TypeInfo& from, const TypeInfo& to, const ConversionOptions& o) {
  const double d = float_value(v, from, to, o);
  if (to.type != SqlType::Real) return d;
  if (std::fabs(d) > std::numeric_limits<float>::max()) throw arithmetic_overflow(source_name(from), to);
  return static_cast<double>(static_cast<float>(d));
}

Value to_decimal(const Value& v, const TypeInfo& from, const TypeInfo& to, const ConversionOptions& o) {
  if (counts_days(from.type)) return to_decimal_text(days_of_datetime(std::get<std::string>(v)), from, to, false);
  const auto* text = std::get_if<std::string>(&v);
  const bool from_text = character_text(v, from) != nullptr;
  if (from_text && (to.type == SqlType::Money || to.type == SqlType::SmallMoney)) return money_from_text(*text, to);
  if (!text && !std::holds_alternative<std::int64_t>(v) && !std::holds_alternative<double>(v))
    conversion_failed(value_as_text(v, from, o), from, to);
  if (text && !from_text && !is_decimal_kind(from.type)) conversion_failed(*text, from, to);
  return to_decimal_text(v, from, to, from_text);
}

// The order of day, month and year in which a CONVERT style reads a date text; without one
// of these styles, the session's SET DATEFORMAT.
DateFormat input_date_order(int style, DateFormat session_order) {
  switch (style >= 100 ? style - 100 : style) {
    case 1: case 10: case 22: return DateFormat::mdy;
    case 3: case 4: case 5: return DateFormat::dmy;
    case 2: case 11: case 20: case 21: case 23: case 26: case 27: return DateFormat::ymd;
    default: return session_order;
  }
}

// A text or value that is no date and time of `to`: error 241; one out of the range of
// datetime or smalldatetime (a date that does not exist among them): 242.
[[noreturn]] void not_a_date_time(DateText result, const TypeInfo& from, const TypeInfo& to) {
  if (result == DateText::OutOfRange && (to.type == SqlType::DateTime || to.type == SqlType::SmallDateTime)) {
    const std::string from_name = is_datetime(from.type) ? type_name(from.type) : character_type_name(from);
    throw SqlError(242, "The conversion of a " + from_name + " data type to a " + type_name(to.type) +
                            " data type resulted in an out-of-range value.");
  }
  throw SqlError(241, "Conversion failed when converting date and/or time from character string.");
}

// Into date, time, datetime, smalldatetime or datetime2: from text, or between these types.
Value to_date_time(const Value& v, const TypeInfo& from, const TypeInfo& to, const ConversionOptions& o) {
  if (const std::string* characters = character_text(v, from)) {
    std::string c;
    const DateText read = parse_datetime_text(*characters, to.type, input_date_order(o.style, o.dateformat), c);
    if (read != DateText::Valid) not_a_date_time(read, from, to);
    return c;
  }
  const auto* text = std::get_if<std::string>(&v);
  if (text && is_datetime(from.type)) {
    // Between date/time types: reshape the canonical text.
    const std::string& c = *text;
    std::string date = "1900-01-01", time = "00:00:00.0000000";
    if (from.type == SqlType::Date)
      date = c;
    else if (from.type == SqlType::Time)
      time = c;
    else {
      date = c.substr(0, 10);
      time = c.size() > 11 ? c.substr(11) : time;
    }
    if (to.type == SqlType::Date) return date;
    if (to.type == SqlType::Time) return time;
    std::string out;
    const DateText read = parse_datetime_text(date + "T" + time, to.type, DateFormat::ymd, out);
    if (read != DateText::Valid) not_a_date_time(read, from, to);
    return out;
  }
  if (is_numeric(from.type)) return datetime_from_days(float_value(v, from, float_type(), o), to.type);
  throw SqlError(529, "Explicit conversion from data type " + type_name(from.type) + " to " +
                          type_name(to.type) + " is not allowed.");
}

Value to_unique_identifier(const Value& v, const TypeInfo& from, const TypeInfo& to, const ConversionOptions& o) {
  const std::string s = std::string(trim(value_as_text(v, from, o)));
  static const char* const pattern = "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX";
  std::string u = s;
  if (u.size() == 38 && u.front() == '{' && u.back() == '}') u = u.substr(1, 36);
  bool ok = u.size() == 36;
  for (std::size_t i = 0; ok && i < 36; ++i)
    ok = pattern[i] == '-' ? u[i] == '-' : std::isxdigit(static_cast<unsigned char>(u[i])) != 0;
  if (!ok) conversion_failed(s, from, to);
  for (char& c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return u;
}

// Into char, varchar, nchar or nvarchar: cut or refused when too long, char padded.
Value to_text(const Value& v, const TypeInfo& from, const TypeInfo& to, const ConversionOptions& o) {
  std::string s = value_as_text(v, from, o);
  if (to.max_length) return s;
  const auto limit = static_cast<std::size_t>(to.length);
  const bool unicode = is_unicode(to.type);
  if (text_length(s, unicode) > limit) {
    if (is_string(from.type) || from.type == SqlType::VarBinary) {
      if (o.to_column && o.ansi_warnings) throw SqlError(8152, "String or binary data would be truncated.");
      s = text_prefix(s, limit, unicode);
    } else if (is_integer(from.type)) {
      s = "*";
    } else {
      throw SqlError(8115, "Arithmetic overflow error converting " + type_name(from.type) + " to data type " +
                               type_name(to.type) + ".");
    }
  }
  if (to.type == SqlType::Char || to.type == SqlType::NChar) {
    const std::size_t n = text_length(s, unicode);
    if (n < limit) s.append(limit - n, ' ');
  }
  return s;
}

}  // namespace

std::int64_t integer_result(const Value& v, const TypeInfo& t) {
  if (const auto* i = std::get_if<std::int64_t>(&v); i && fits_integer_type(*i, t.type)) return *i;
  if (const auto* d = std::get_if<double>(&v); d && *d == std::trunc(*d) && std::fabs(*d) < 1e19 &&
                                                fits_integer_type(static_cast<__int128>(*d), t.type))
    return static_cast<std::int64_t>(*d);
  throw arithmetic_overflow("expression", t);
}

Value stored_form(Value v, const TypeInfo& t) {
  if (is_decimal_kind(t.type) && !std::holds_alternative<std::monostate>(v)) return convert_value(v, t, t);
  return v;
}

Value convert_value(const Value& v, const TypeInfo& from, const TypeInfo& to, const ConversionOptions& o) {
  if (std::holds_alternative<std::monostate>(v)) return v;
  check_date_number_conversion(from, to, o.implicit);
  if (is_integer(to.type)) return to_integer(v, from, to, o);
  if (to.type == SqlType::Float || to.type == SqlType::Real) return to_float(v, from, to, o);
  if (is_decimal_kind(to.type)) return to_decimal(v, from, to, o);
  if (is_datetime(to.type)) return to_date_time(v, from, to, o);
  if (to.type == SqlType::UniqueIdentifier) return to_unique_identifier(v, from, to, o);
  if (to.type == SqlType::VarBinary) {
    if (auto* b = std::get_if<Bytes>(&v)) return *b;
    const std::string s = value_as_text(v, from, o);
    return Bytes(s.begin(), s.end());
  }
  return to_text(v, from, to, o);
}

}  // namespace erpsim
