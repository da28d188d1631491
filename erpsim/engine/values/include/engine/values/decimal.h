// Exact decimal numbers as SQL Server computes decimal, numeric and money: an integer of
// units scaled by 10^scale, at most 38 digits (the result types of its arithmetic are
// decimal_types.h's).
//
// In the store a decimal value is text in canonical form: an optional '-', the integral
// digits without leading zeros ("0" when there are none) and, for a scale above 0, a '.'
// and exactly `scale` digits ("-0.50", "12", "0.064063"). The TSQLDEC collation orders such
// texts by value; the protocol layer reads them as they are.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "engine/values/types.h"

namespace erpsim {

constexpr int kMaxPrecision = 38;

struct Decimal {
  __int128 units = 0;  // the value times 10^scale
  int scale = 0;
};

// "[+|-]digits[.digits]" (blanks around allowed; ".5" and "5." too); nullopt for anything
// else or for more than 38 significant digits.
std::optional<Decimal> parse_decimal(std::string_view text);
std::string decimal_text(const Decimal& d);
// Number of digits of the value's units (0 has 1).
int digit_count(const Decimal& d);
// Orders two values of any scales; <0, 0, >0.
int compare(const Decimal& a, const Decimal& b);

// The same value at `scale`, rounded half away from zero when digits are dropped; nullopt
// when it would need more than 38 digits.
std::optional<Decimal> rescale(const Decimal& d, int scale);

// `d` rounded (half away from zero) or truncated to `digits` decimals (negative: tens,
// hundreds...), keeping its scale; nullopt beyond 38 digits.
std::optional<Decimal> round_to(const Decimal& d, int digits, bool truncate);

// a op b ('+', '-', '*', '/', '%') computed exactly and rounded half away from zero to
// `scale`. nullopt on overflow beyond 38 digits. Throws SqlError 8134 for a zero divisor.
std::optional<Decimal> decimal_arith(char op, const Decimal& a, const Decimal& b, int scale);

// Whether `d`, at t's scale, fits `t` (a decimal of t.precision digits, money, an integer type).
bool fits(const Decimal& d, const TypeInfo& t);
// The scale values of type `t` have (decimal: its scale, money: 4, integers: 0).
int value_scale(const TypeInfo& t);
// 8115 "Arithmetic overflow error converting <from> to data type <to>."
SqlError arithmetic_overflow(const std::string& from, const TypeInfo& to);

}  // namespace erpsim
