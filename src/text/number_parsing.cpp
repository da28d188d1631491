// Numbers read from text: what an ODBC driver gives, and the strict decimal forms of reals and
// integers.
#include <charconv>
#include <string>
#include <system_error>

#include "text/numbers.h"

namespace text {

double read_driver_real(std::string_view number) {
  double value = 0;
  const auto r = std::from_chars(number.data(), number.data() + number.size(), value);
  if (r.ec != std::errc() || r.ptr != number.data() + number.size()) {
    throw ConvertError("'" + std::string(number) + "' is not a valid floating point value");
  }
  return value;
}

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

enum class RealText { number, not_a_number, out_of_range };

RealText parse_real_text(std::string_view s, double& out) {
  bool negative = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  // Check the whole grammar here; from_chars alone would also take "inf", "nan" and hex.
  std::size_t i = 0, mantissa_digits = 0, int_digits = 0;
  bool point = false;
  for (; i < s.size() && (is_digit(s[i]) || s[i] == '.'); ++i) {
    if (s[i] == '.') {
      if (point) return RealText::not_a_number;
      point = true;
    } else {
      ++mantissa_digits;
      if (!point && (int_digits > 0 || s[i] != '0')) ++int_digits;
    }
  }
  if (mantissa_digits == 0) return RealText::not_a_number;
  long long exp = 0;
  std::string plain(s.substr(0, i));
  if (i < s.size()) {
    if (s[i] != 'e' && s[i] != 'E') return RealText::not_a_number;
    std::size_t j = i + 1;
    bool exp_negative = j < s.size() && s[j] == '-';
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
    if (j == s.size()) return RealText::not_a_number;
    for (std::size_t k = j; k < s.size(); ++k)
      if (!is_digit(s[k])) return RealText::not_a_number;
    // Any exponent beyond a million is out of every range; capping it keeps the sums below
    // from overflowing.
    if (std::from_chars(s.data() + j, s.data() + s.size(), exp).ec != std::errc{} || exp > 1000000) exp = 1000000;
    if (exp_negative) exp = -exp;
    plain += 'e';
    plain += std::to_string(exp);
  }
  double value = 0;
  auto [ptr, ec] = std::from_chars(plain.data(), plain.data() + plain.size(), value);
  if (ec == std::errc::result_out_of_range) {
    // Too small for a double is zero; too large fails. Tell them apart by magnitude.
    if (static_cast<long long>(int_digits) + exp > 0) return RealText::out_of_range;
    value = 0;
  } else if (ec != std::errc{} || ptr != plain.data() + plain.size()) {
    return RealText::not_a_number;
  }
  out = negative ? -value : value;
  return RealText::number;
}

}  // namespace

std::optional<double> try_parse_real(std::string_view s) {
  double value = 0;
  if (parse_real_text(s, value) != RealText::number) return std::nullopt;
  return value;
}

double parse_real(std::string_view n) {
  std::string text(n);
  if (auto comma = text.find(','); comma != std::string::npos) text[comma] = '.';
  std::string_view s = text;
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  double value = 0;
  switch (parse_real_text(s, value)) {
    case RealText::number: return value;
    case RealText::out_of_range: throw NumberOutOfRange("'" + text + "' is out of the range of a floating point value");
    case RealText::not_a_number: break;
  }
  throw ConvertError("'" + text + "' is not a valid floating point value");
}

std::optional<std::int64_t> parse_int64(std::string_view digits) noexcept {
  std::string_view text = digits;
  // from_chars takes "-" but not "+"; a "+" followed by another sign must still fail.
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    if (text.empty() || text.front() == '-') return std::nullopt;
  }
  std::int64_t value = 0;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value, 10);
  if (ec != std::errc{} || ptr != end) return std::nullopt;
  return value;
}

}  // namespace text
