// Numbers written as text: reals, decimals and integers, the digits written straight into the
// caller's buffer. Reading them back is number_parsing.cpp's.
#include "text/numbers.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <system_error>

namespace text {

std::string format_real(double n) {
  char text[kMostRealChars];
  return std::string(text, write_real(text, n));
}

namespace {

constexpr int kMostDigits = 15;

char* copy(char* to, const char* from, int count) {
  std::memcpy(to, from, static_cast<std::size_t>(count));
  return to + count;
}

char* fill_zeros(char* to, int count) {
  std::memset(to, '0', static_cast<std::size_t>(count));
  return to + count;
}

// Writes ±0.d1d2...dk x 10^E, the digits without trailing zeros (k <= 15), in the forms
// format_real promises.
char* write_digits(char* to, bool negative, const char* digits, int k, int E) {
  if (negative) *to++ = '-';
  if (E > kMostDigits || E < -3) {
    *to++ = digits[0];
    if (k > 1) {
      *to++ = '.';
      to = copy(to, digits + 1, k - 1);
    }
    *to++ = 'E';
    return std::to_chars(to, to + 8, E - 1).ptr;
  }
  if (E <= 0) {
    *to++ = '0';
    *to++ = '.';
    to = fill_zeros(to, -E);
    return copy(to, digits, k);
  }
  if (k <= E) return fill_zeros(copy(to, digits, k), E - k);
  to = copy(to, digits, E);
  *to++ = '.';
  return copy(to, digits + E, k - E);
}

}  // namespace

char* write_real(char* to, double n) {
  if (std::isnan(n)) return copy(to, "NAN", 3);
  if (std::isinf(n)) return n < 0 ? copy(to, "-INF", 4) : copy(to, "INF", 3);
  if (n == 0) {
    *to = '0';
    return to + 1;
  }
  const double a = std::fabs(n);
  // A whole number of 15 digits or fewer is its own shortest form, written in full.
  if (a < 1e15 && n == std::trunc(n)) return std::to_chars(to, to + kMostRealChars, static_cast<std::int64_t>(n)).ptr;
  // d.ddde±x from to_chars, which rounds correctly and ignores the locale. The shortest
  // form that reads back as n already holds n's digits rounded to 15 places when it has 15
  // digits or fewer (any decimal of 15 digits survives a trip through a normal double);
  // only longer ones, and subnormals, are rounded to 15 digits explicitly.
  char buf[40];
  char* end = std::to_chars(buf, buf + sizeof buf, a, std::chars_format::scientific).ptr;
  char* e = std::find(buf, end, 'e');
  if (e - buf > kMostDigits + 1 || a < std::numeric_limits<double>::min()) {
    end = std::to_chars(buf, buf + sizeof buf, a, std::chars_format::scientific, kMostDigits - 1).ptr;
    e = std::find(buf, end, 'e');
  }
  char digits[20];
  int k = 0;
  for (const char* p = buf; p < e; ++p) {
    if (*p != '.') digits[k++] = *p;
  }
  while (k > 1 && digits[k - 1] == '0') --k;
  int exp10 = 0;
  std::from_chars(e + 1 + (e[1] == '+' ? 1 : 0), end, exp10);
  // With the value as 0.d1d2... x 10^E:
  return write_digits(to, n < 0, digits, k, exp10 + 1);
}

char* write_decimal(char* to, std::string_view number) {
  // The digits as they stand when there are 15 or fewer: the double nearest to such a
  // decimal has them as its shortest form, so write_real would write the same.
  std::size_t i = 0;
  const bool negative = !number.empty() && number[0] == '-';
  if (negative) ++i;
  char digits[kMostDigits];
  int k = 0;         // significant digits up to the last nonzero one
  int exponent = 0;  // the value is 0.d1d2... x 10^exponent
  int zeros = 0;     // zeros after the last nonzero digit, kept once another follows
  bool point = false, any_digit = false, fits = true;
  for (; i < number.size(); ++i) {
    const char c = number[i];
    if (c == '.' && !point) {
      point = true;
      continue;
    }
    if (c < '0' || c > '9') {
      fits = false;
      break;
    }
    any_digit = true;
    if (k == 0 && c == '0') {
      if (point) --exponent;  // a zero between the point and the first significant digit
      continue;
    }
    if (!point) ++exponent;
    if (c == '0') {
      ++zeros;
      continue;
    }
    if (k + zeros + 1 > kMostDigits) {
      fits = false;
      break;
    }
    for (; zeros > 0; --zeros) digits[k++] = '0';
    digits[k++] = c;
  }
  // Far from the ends of the double range, where the text would round to 0 or overflow.
  if (fits && any_digit && exponent > -290 && exponent < 290) {
    if (k > 0) return write_digits(to, negative, digits, k, exponent);
    *to = '0';
    return to + 1;
  }
  return write_real(to, read_driver_real(number));
}

namespace {

// "00" to "99": integers are written two digits at a time.
constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

constexpr std::uint64_t kPowersOf10[] = {1u,
                                         10u,
                                         100u,
                                         1000u,
                                         10000u,
                                         100000u,
                                         1000000u,
                                         10000000u,
                                         100000000u,
                                         1000000000u,
                                         10000000000u,
                                         100000000000u,
                                         1000000000000u,
                                         10000000000000u,
                                         100000000000000u,
                                         1000000000000000u,
                                         10000000000000000u,
                                         100000000000000000u,
                                         1000000000000000000u,
                                         10000000000000000000u};

int digit_count(std::uint64_t v) {
  // The digits that the bit width allows (1233 / 4096 is just above log10(2)), one fewer
  // below that power of ten.
  v |= 1;  // 0 has one digit too
  const int most = (static_cast<int>(std::bit_width(v)) * 1233) >> 12;
  return most + 1 - (v < kPowersOf10[most] ? 1 : 0);
}

// The last `count` digits of `v` at `to`, with leading zeros; gives the end.
char* write_digits_of(char* to, std::uint64_t v, int count) {
  char* p = to + count;
  while (p - to >= 2) {
    p -= 2;
    std::memcpy(p, kDigitPairs + 2 * (v % 100), 2);
    v /= 100;
  }
  if (p != to) *--p = static_cast<char>('0' + v % 10);
  return to + count;
}

// The magnitude high * 2^64 + low in decimal digits at `to` (up to 39); gives the end. Long
// division of its four 32-bit parts by 10^9: only decimals of more than 19 digits come here.
char* write_digits_of(char* to, std::uint64_t low, std::uint64_t high) {
  std::uint32_t parts[4] = {static_cast<std::uint32_t>(high >> 32), static_cast<std::uint32_t>(high),
                            static_cast<std::uint32_t>(low >> 32), static_cast<std::uint32_t>(low)};
  std::uint32_t groups[5];  // base 10^9, least significant first
  int count = 0;
  for (bool zero = false; !zero;) {
    std::uint64_t rest = 0;
    zero = true;
    for (std::uint32_t& part : parts) {
      const std::uint64_t value = (rest << 32) | part;
      part = static_cast<std::uint32_t>(value / 1000000000u);
      rest = value % 1000000000u;
      zero = zero && part == 0;
    }
    groups[count++] = static_cast<std::uint32_t>(rest);
  }
  to = write_digits_of(to, groups[count - 1], digit_count(groups[count - 1]));
  for (int i = count - 2; i >= 0; --i) to = write_digits_of(to, groups[i], 9);
  return to;
}

}  // namespace

char* write_int(char* to, std::int64_t v) {
  std::uint64_t magnitude = static_cast<std::uint64_t>(v);
  if (v < 0) {
    *to++ = '-';
    magnitude = 0 - magnitude;
  }
  return write_digits_of(to, magnitude, digit_count(magnitude));
}

char* write_decimal(char* to, const ScaledDecimal& number) {
  if (number.high == 0) {
    // With at most 15 significant digits the digits stand as they are, as in the text form.
    std::uint64_t v = number.low;
    if (v == 0) {
      *to = '0';
      return to + 1;
    }
    const int length = digit_count(v);
    int trailing_zeros = 0;
    while (v % 10 == 0) {
      v /= 10;
      ++trailing_zeros;
    }
    const int significant = length - trailing_zeros;
    if (significant <= kMostDigits) {
      char digits[kMostDigits];
      write_digits_of(digits, v, significant);
      return write_digits(to, number.negative, digits, significant, length - number.scale);
    }
  }
  // More digits: the text form, whose writer rounds through the nearest double.
  char text[2 + 39 + 1 + 38];
  char* p = text;
  if (number.negative) *p++ = '-';
  char digits[39];
  const int length = static_cast<int>(write_digits_of(digits, number.low, number.high) - digits);
  const int scale = std::clamp(number.scale, 0, 38);
  if (length > scale) {
    p = copy(p, digits, length - scale);
    *p++ = '.';
    p = copy(p, digits + length - scale, scale);
  } else {
    *p++ = '.';
    p = fill_zeros(p, scale - length);
    p = copy(p, digits, length);
  }
  return write_decimal(to, std::string_view(text, static_cast<std::size_t>(p - text)));
}

}  // namespace text
