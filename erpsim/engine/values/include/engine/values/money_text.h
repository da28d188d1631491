// Money in text: the currency symbols SQL Server takes before an amount (in money constants
// and in text converted to money, which also takes commas between the digits), and amounts
// written with commas (CONVERT's style 1).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "engine/values/decimal.h"

namespace erpsim {

// The length in bytes of the currency symbol that `s` (UTF-8) starts with; 0 for none.
std::size_t currency_symbol_length(std::string_view s);

// An amount as text converted to money reads it: blanks, a sign, a currency symbol, digits
// with any commas among them, a point and digits (at least one digit in all), blanks; an
// empty or blank text is 0. nullopt for anything else.
std::optional<Decimal> parse_money_text(std::string_view s);

// Text converted to money or smallmoney (`to`), in the store's form. Throws SqlError 235 for
// text that is no amount, 236 for one the type cannot hold.
std::string money_from_text(std::string_view s, const TypeInfo& to);

// A canonical decimal text with a comma between every three digits before the point.
std::string with_thousands_commas(const std::string& decimal);

}  // namespace erpsim
