// Conversions between T-SQL values: CAST, CONVERT and the implicit ones. Those into numbers
// are number_conversions.cpp's; date/time texts are read and written in date_time_text.cpp.
#include <cctype>

#include "engine/values/conversion_steps.h"
#include "engine/values/date_time_numbers.h"
#include "engine/values/decimal.h"
#include "engine/values/money_text.h"
#include "engine/values/types.h"

namespace erpsim {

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

const std::string* character_text(const Value& v, const TypeInfo& from) {
  const auto* text = std::get_if<std::string>(&v);
  const bool from_text = text && !is_datetime(from.type) && from.type != SqlType::UniqueIdentifier &&
                         !is_decimal_kind(from.type);
  return from_text ? text : nullptr;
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

namespace {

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
