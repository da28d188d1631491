// Numbers to and from text in fixed forms that no regional setting changes. Pure functions.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace text {

// A text that is not a number. The message is "'<text>' is not a valid floating point value".
class ConvertError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A number too large for a double.
class NumberOutOfRange : public ConvertError {
 public:
  using ConvertError::ConvertError;
};

// The number with at most 15 significant digits, correctly rounded, "." as the decimal
// point, no grouping: fixed form for magnitudes from 0.0001 to below 1E15 ("0.3", "100",
// "0.0001"), otherwise scientific ("1E-5", "1.23456789012346E17"). Zero gives "0".
// Infinities and NaN give "INF", "-INF" and "NAN".
std::string format_real(double n);

// The most characters format_real gives.
inline constexpr std::size_t kMostRealChars = 24;
// format_real(n) written at `to`, which has room for kMostRealChars; gives the end.
char* write_real(char* to, double n);
// The decimal number `number` (optional "-", digits with at most one ".", as ODBC drivers
// write decimal and money values) written as write_real writes the double nearest to it.
// Throws ConvertError for text that is no such number.
char* write_decimal(char* to, std::string_view number);

// A decimal as SQL Server stores decimal, numeric and money values: the magnitude
// high * 2^64 + low, times 10^-scale.
struct ScaledDecimal {
  std::uint64_t low = 0;
  std::uint64_t high = 0;
  int scale = 0;  // 0 to 38
  bool negative = false;
};
// `number` written as write_decimal writes its digits in text.
char* write_decimal(char* to, const ScaledDecimal& number);

// The most characters write_int gives.
inline constexpr std::size_t kMostIntChars = 20;
// `v` in decimal digits, "-" when negative; gives the end.
char* write_int(char* to, std::int64_t v);

// A number as an ODBC driver gives it in text (decimal, money or float), the whole text
// read as std::from_chars reads it; throws ConvertError for anything else.
double read_driver_real(std::string_view number);

// Parses a decimal number exactly: optional sign, digits with at most one ".", optional
// exponent ("e" or "E", optional sign, digits); no blanks, no ",". Nothing for any other
// text and for a value beyond the double range (one too small for a double gives 0).
std::optional<double> try_parse_real(std::string_view s);

// Parses a decimal number after turning its first "," into ".": leading and trailing
// spaces, optional sign, digits with at most one ".", optional exponent. Throws
// ConvertError for any other text, NumberOutOfRange for a value beyond the double range.
double parse_real(std::string_view n);

// Parses a whole decimal number: an optional "+" or "-" followed by one or more ASCII digits
// and nothing else (no blanks, no decimal point, no exponent, no hex). Gives nothing for
// any other text and for values outside the signed 64-bit range.
std::optional<std::int64_t> parse_int64(std::string_view digits) noexcept;

}  // namespace text
