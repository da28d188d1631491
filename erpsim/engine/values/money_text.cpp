// Currency symbols, money amounts in text, and amounts with thousands commas.

#include "engine/values/money_text.h"

#include <array>

namespace erpsim {

namespace {

// The symbols of the money and smallmoney page, in UTF-8: $ ¢ £ ¤ ¥, the Bengali rupee marks,
// the Thai baht and Khmer riel signs, U+20A0 to U+20B1, the rial sign, and the small and
// full-width dollar, cent, pound, yen and won signs.
constexpr std::array<std::string_view, 16> kSymbols = {
    "$",            "\xC2\xA2",     "\xC2\xA3",     "\xC2\xA4",     "\xC2\xA5",     "\xE0\xA7\xB2",
    "\xE0\xA7\xB3", "\xE0\xB8\xBF", "\xE1\x9F\x9B", "\xEF\xB7\xBC", "\xEF\xB9\xA9", "\xEF\xBC\x84",
    "\xEF\xBF\xA0", "\xEF\xBF\xA1", "\xEF\xBF\xA5", "\xEF\xBF\xA6"};

bool blank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

std::size_t currency_symbol_length(std::string_view s) {
  // U+20A0 to U+20B1: E2 82 A0 to E2 82 B1.
  if (s.size() >= 3 && s[0] == '\xE2' && s[1] == '\x82' && static_cast<unsigned char>(s[2]) >= 0xA0 &&
      static_cast<unsigned char>(s[2]) <= 0xB1)
    return 3;
  for (std::string_view symbol : kSymbols)
    if (s.substr(0, symbol.size()) == symbol) return symbol.size();
  return 0;
}

std::optional<Decimal> parse_money_text(std::string_view s) {
  std::size_t i = 0;
  const auto skip_blanks = [&] {
    while (i < s.size() && blank(s[i])) ++i;
  };
  skip_blanks();
  if (i == s.size()) return Decimal{};
  std::string number;
  const auto sign = [&] {
    if (number.empty() && i < s.size() && (s[i] == '-' || s[i] == '+')) number += s[i++];
  };
  sign();
  if (const std::size_t symbol = currency_symbol_length(s.substr(i))) {
    i += symbol;
    skip_blanks();
    sign();
  }
  bool digits = false, point = false;
  for (; i < s.size(); ++i) {
    if (s[i] >= '0' && s[i] <= '9') {
      number += s[i];
      digits = true;
    } else if (s[i] == ',' && !point) {
      continue;
    } else if (s[i] == '.' && !point) {
      number += s[i];
      point = true;
    } else {
      break;
    }
  }
  skip_blanks();
  if (!digits || i != s.size()) return std::nullopt;
  return parse_decimal(number);
}

std::string money_from_text(std::string_view s, const TypeInfo& to) {
  const auto amount = parse_money_text(s);
  if (!amount) throw SqlError(235, "Cannot convert a char value to money. The char value has incorrect syntax.");
  const auto d = rescale(*amount, value_scale(to));
  if (!d || !fits(*d, to)) throw SqlError(236, "The conversion from char data type to money resulted in a money overflow error.");
  return decimal_text(*d);
}

std::string with_thousands_commas(const std::string& decimal) {
  const std::size_t start = !decimal.empty() && decimal[0] == '-' ? 1 : 0;
  const std::size_t point = decimal.find('.');
  const std::size_t end = point == std::string::npos ? decimal.size() : point;
  std::string out = decimal.substr(0, start);
  for (std::size_t i = start; i < end; ++i) {
    if (i > start && (end - i) % 3 == 0) out += ',';
    out += decimal[i];
  }
  return out + decimal.substr(end);
}

}  // namespace erpsim
