// Values written into T-SQL texts as literals, and numbers read from text, in fixed forms
// that no regional setting changes. Pure functions.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>

#include "db/date_time.h"

namespace db {

// A text that is not a number. The message is "'<text>' is not a valid floating point value".
class EConvertError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// SQL NULL, as a value of Variant.
struct SqlNull {
  bool operator==(const SqlNull&) const = default;
};

// A loosely typed value (a field or a document value): std::monostate when unassigned.
using Variant = std::variant<std::monostate, SqlNull, std::string, std::int64_t, double, bool>;

// `podm` ? `when_true` : `when_false`, as text.
std::string XXX(bool podm, std::string_view when_true, std::string_view when_false);

// The number with at most 15 significant digits, correctly rounded, "." as the decimal
// point, no grouping: fixed form for magnitudes from 0.0001 to below 1E15 ("0.3", "100",
// "0.0001"), otherwise scientific ("1E-5", "1.23456789012346E17"). Zero gives "0".
// Infinities and NaN give "INF", "-INF" and "NAN".
std::string SQLrealToStr(double n);

// Parses a decimal number exactly: optional sign, digits with at most one ".", optional
// exponent ("e" or "E", optional sign, digits); no blanks, no ",". Nothing for any other
// text and for a value beyond the double range (one too small for a double gives 0).
std::optional<double> TryParseReal(std::string_view s);

// Parses a decimal number after turning its first "," into ".": leading and trailing
// spaces, optional sign, digits with at most one ".", optional exponent. Throws
// EConvertError for any other text and for a value beyond the double range.
double SQLStrToReal(std::string_view n);

// yyyymmdd hh:nn:ss, the time of day rounded to the millisecond first.
std::string SQLDateTimeToStr(DateTime datum);
// The same between single quotes: '20240131 14:05:09'.
std::string SQLDateTimeToQStr(DateTime datum);

// True for SQL NULL and for an unassigned value; false for every assigned value.
bool VarIsNullOrEmpty(const Variant& V);
template <class T>
bool VarIsNullOrEmpty(const std::optional<T>& V) {
  return !V.has_value();
}

// A Unicode string literal: N'...' with every single quote doubled.
std::string NQuotedStr(std::string_view S);

}  // namespace db
