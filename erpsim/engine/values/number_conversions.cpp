// Conversions into numbers: bit, the integers, float and real, decimal and money.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "engine/values/conversion_steps.h"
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

}  // namespace

std::optional<Decimal> exact_value(const Value& v) {
  if (auto* i = std::get_if<std::int64_t>(&v)) return Decimal{*i, 0};
  if (auto* s = std::get_if<std::string>(&v)) return parse_decimal(*s);
  if (auto* d = std::get_if<double>(&v)) return float_decimal(*d, 17);
  return std::nullopt;
}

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

std::int64_t integer_result(const Value& v, const TypeInfo& t) {
  if (const auto* i = std::get_if<std::int64_t>(&v); i && fits_integer_type(*i, t.type)) return *i;
  if (const auto* d = std::get_if<double>(&v); d && *d == std::trunc(*d) && std::fabs(*d) < 1e19 &&
                                                fits_integer_type(static_cast<__int128>(*d), t.type))
    return static_cast<std::int64_t>(*d);
  throw arithmetic_overflow("expression", t);
}

}  // namespace erpsim
