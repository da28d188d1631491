// Exact decimal arithmetic on scaled 128-bit integers: reading, rescaling, the four operations
// and whether a result fits its type. The types of the results are decimal_types.cpp's.

#include "engine/values/decimal.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace erpsim {

namespace {

using u128 = unsigned __int128;

// Unsigned 256-bit integer: products of two 38-digit values and dividends scaled for a
// division need up to 77 digits.
struct U256 {
  std::array<std::uint64_t, 4> w{};  // least significant first

  static U256 of(u128 v) {
    U256 r;
    r.w[0] = static_cast<std::uint64_t>(v);
    r.w[1] = static_cast<std::uint64_t>(v >> 64);
    return r;
  }
  bool fits_u128() const { return (w[2] | w[3]) == 0; }
  u128 low() const { return (static_cast<u128>(w[1]) << 64) | w[0]; }
  bool bit(int i) const { return (w[static_cast<std::size_t>(i / 64)] >> (i % 64)) & 1; }
};

int cmp(const U256& a, const U256& b) {
  for (int i = 3; i >= 0; --i) {
    const auto k = static_cast<std::size_t>(i);
    if (a.w[k] != b.w[k]) return a.w[k] < b.w[k] ? -1 : 1;
  }
  return 0;
}

U256 add(const U256& a, const U256& b, bool& overflow) {
  U256 r;
  u128 carry = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    const u128 t = static_cast<u128>(a.w[i]) + b.w[i] + carry;
    r.w[i] = static_cast<std::uint64_t>(t);
    carry = t >> 64;
  }
  overflow |= carry != 0;
  return r;
}

// a - b for a >= b.
U256 sub(const U256& a, const U256& b) {
  U256 r;
  std::uint64_t borrow = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    const std::uint64_t x = a.w[i], y = b.w[i];
    r.w[i] = x - y - borrow;
    borrow = (x < y || (x == y && borrow)) ? 1 : 0;
  }
  return r;
}

U256 mul(const U256& a, const U256& b, bool& overflow) {
  std::uint64_t r[8] = {};
  for (std::size_t i = 0; i < 4; ++i) {
    u128 carry = 0;
    for (std::size_t j = 0; j < 4; ++j) {
      const u128 t = static_cast<u128>(a.w[i]) * b.w[j] + r[i + j] + carry;
      r[i + j] = static_cast<std::uint64_t>(t);
      carry = t >> 64;
    }
    r[i + 4] = static_cast<std::uint64_t>(carry);
  }
  overflow |= (r[4] | r[5] | r[6] | r[7]) != 0;
  U256 out;
  for (std::size_t i = 0; i < 4; ++i) out.w[i] = r[i];
  return out;
}

// n / d (d != 0), rounded half away from zero; `remainder` gets n mod d.
U256 divide(const U256& n, const U256& d, bool round, U256* remainder = nullptr) {
  U256 q, r;
  if (n.fits_u128() && d.fits_u128()) {
    q = U256::of(n.low() / d.low());
    r = U256::of(n.low() % d.low());
  } else {
    for (int i = 255; i >= 0; --i) {
      bool ignored = false;
      r = add(r, r, ignored);
      r.w[0] |= n.bit(i) ? 1 : 0;
      if (cmp(r, d) >= 0) {
        r = sub(r, d);
        q.w[static_cast<std::size_t>(i / 64)] |= std::uint64_t{1} << (i % 64);
      }
    }
  }
  if (remainder) *remainder = r;
  if (round && cmp(r, sub(d, r)) >= 0) {
    bool ignored = false;
    q = add(q, U256::of(1), ignored);
  }
  return q;
}

const U256& pow10(int k) {
  static const auto table = [] {
    std::array<U256, 78> t{};
    t[0] = U256::of(1);
    for (std::size_t i = 1; i < t.size(); ++i) {
      bool ignored = false;
      t[i] = mul(t[i - 1], U256::of(10), ignored);
    }
    return t;
  }();
  return table[static_cast<std::size_t>(std::clamp(k, 0, 77))];
}

u128 magnitude(__int128 v) { return v < 0 ? static_cast<u128>(-(v + 1)) + 1 : static_cast<u128>(v); }

// A magnitude and sign back into a Decimal; nullopt beyond 38 digits.
std::optional<Decimal> make(const U256& m, bool negative, int scale) {
  if (cmp(m, pow10(kMaxPrecision)) >= 0) return std::nullopt;
  const auto v = static_cast<__int128>(m.low());
  return Decimal{negative ? -v : v, scale};
}

// |d| at a scale of `to` >= d.scale, or with digits dropped (rounded) for a smaller one.
U256 scaled(const Decimal& d, int to, bool& overflow) {
  const U256 m = U256::of(magnitude(d.units));
  if (to >= d.scale) {
    if (to - d.scale > 77) {
      overflow |= d.units != 0;
      return {};
    }
    return mul(m, pow10(to - d.scale), overflow);
  }
  if (d.scale - to > 77) return {};
  return divide(m, pow10(d.scale - to), true);
}

std::string_view trim_blanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r' || s.front() == '\n')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) s.remove_suffix(1);
  return s;
}

}  // namespace

std::optional<Decimal> parse_decimal(std::string_view s) {
  s = trim_blanks(s);
  bool negative = false;
  if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  const auto dot = s.find('.');
  std::string_view whole = s.substr(0, dot);
  std::string_view frac = dot == std::string_view::npos ? std::string_view() : s.substr(dot + 1);
  if (whole.empty() && frac.empty()) return std::nullopt;
  while (!frac.empty() && frac.back() == '0') frac.remove_suffix(1);  // trailing zeros add nothing
  while (whole.size() > 1 && whole.front() == '0') whole.remove_prefix(1);
  if (whole == "0") whole = {};
  if (whole.size() + frac.size() > static_cast<std::size_t>(kMaxPrecision)) return std::nullopt;
  __int128 units = 0;
  for (std::string_view part : {whole, frac})
    for (char c : part) {
      if (c < '0' || c > '9') return std::nullopt;
      units = units * 10 + (c - '0');
    }
  return Decimal{negative ? -units : units, static_cast<int>(frac.size())};
}

std::string decimal_text(const Decimal& d) {
  u128 m = magnitude(d.units);
  char buf[48];
  char* p = buf + sizeof buf;
  int digits = 0;
  do {
    *--p = static_cast<char>('0' + static_cast<int>(m % 10));
    m /= 10;
    ++digits;
  } while (m != 0);
  while (digits <= d.scale) {
    *--p = '0';
    ++digits;
  }
  std::string out;
  out.reserve(static_cast<std::size_t>(digits) + 2);
  if (d.units < 0) out += '-';
  const std::size_t whole = static_cast<std::size_t>(digits - d.scale);
  out.append(p, whole);
  if (d.scale > 0) {
    out += '.';
    out.append(p + whole, static_cast<std::size_t>(d.scale));
  }
  return out;
}

int digit_count(const Decimal& d) {
  u128 m = magnitude(d.units);
  int n = 1;
  while (m >= 10) {
    m /= 10;
    ++n;
  }
  return n;
}

int compare(const Decimal& a, const Decimal& b) {
  if ((a.units < 0) != (b.units < 0)) return a.units < 0 ? -1 : 1;
  if (a.scale == b.scale) return a.units < b.units ? -1 : a.units > b.units ? 1 : 0;
  const int common = std::max(a.scale, b.scale);
  bool overflow = false;  // cannot happen: both fit 38 digits and 38 more decimals fit 256 bits
  const int c = cmp(scaled(a, common, overflow), scaled(b, common, overflow));
  return a.units < 0 ? -c : c;
}

std::optional<Decimal> rescale(const Decimal& d, int scale) {
  if (scale == d.scale) return d;
  bool overflow = false;
  const U256 m = scaled(d, scale, overflow);
  if (overflow) return std::nullopt;
  return make(m, d.units < 0, scale);
}

std::optional<Decimal> round_to(const Decimal& d, int digits, bool truncate) {
  if (digits >= d.scale) return d;
  const int dropped = d.scale - digits;
  if (dropped > 77) return Decimal{0, d.scale};
  bool overflow = false;
  const U256 q = divide(U256::of(magnitude(d.units)), pow10(dropped), !truncate);
  return make(mul(q, pow10(dropped), overflow), d.units < 0, d.scale);
}

std::optional<Decimal> decimal_arith(char op, const Decimal& a, const Decimal& b, int scale) {
  bool overflow = false;
  const bool neg_a = a.units < 0, neg_b = b.units < 0;
  U256 m;
  bool negative = false;
  int at = 0;  // the scale of m
  switch (op) {
    case '+':
    case '-': {
      at = std::max(a.scale, b.scale);
      const U256 x = scaled(a, at, overflow), y = scaled(b, at, overflow);
      const bool neg_y = op == '-' ? !neg_b : neg_b;
      if (neg_a == neg_y) {
        m = add(x, y, overflow);
        negative = neg_a;
      } else {
        const bool x_larger = cmp(x, y) >= 0;
        m = x_larger ? sub(x, y) : sub(y, x);
        negative = x_larger ? neg_a : neg_y;
      }
      break;
    }
    case '*':
      m = mul(U256::of(magnitude(a.units)), U256::of(magnitude(b.units)), overflow);
      negative = neg_a != neg_b;
      at = a.scale + b.scale;
      break;
    case '/':
    case '%': {
      if (b.units == 0) throw SqlError(8134, "Divide by zero error encountered.");
      if (op == '%') {
        // Truncated division's remainder: the dividend's sign.
        at = std::max(a.scale, b.scale);
        U256 rest;
        divide(scaled(a, at, overflow), scaled(b, at, overflow), false, &rest);
        m = rest;
        negative = neg_a;
        break;
      }
      // a / b at `scale`: a * 10^(scale - sa + sb) / b.
      const int e = scale - a.scale + b.scale;
      const U256 n = mul(U256::of(magnitude(a.units)), pow10(std::max(e, 0)), overflow);
      const U256 d = mul(U256::of(magnitude(b.units)), pow10(std::max(-e, 0)), overflow);
      if (overflow) return std::nullopt;
      return make(divide(n, d, true), neg_a != neg_b, scale);
    }
    default: return std::nullopt;
  }
  if (overflow) return std::nullopt;
  if (scale != at) m = scale > at ? mul(m, pow10(scale - at), overflow) : divide(m, pow10(at - scale), true);
  if (overflow) return std::nullopt;
  return make(m, negative, scale);
}

int value_scale(const TypeInfo& t) {
  if (t.type == SqlType::Decimal) return t.scale;
  if (t.type == SqlType::Money || t.type == SqlType::SmallMoney) return 4;
  return 0;
}

bool fits(const Decimal& d, const TypeInfo& t) {
  switch (t.type) {
    case SqlType::Money: return d.units >= INT64_MIN && d.units <= INT64_MAX;
    case SqlType::SmallMoney: return d.units >= INT32_MIN && d.units <= INT32_MAX;
    case SqlType::TinyInt: return d.units >= 0 && d.units <= 255;
    case SqlType::SmallInt: return d.units >= INT16_MIN && d.units <= INT16_MAX;
    case SqlType::Int: return d.units >= INT32_MIN && d.units <= INT32_MAX;
    case SqlType::BigInt: return d.units >= INT64_MIN && d.units <= INT64_MAX;
    case SqlType::Bit: return d.units >= 0 && d.units <= 1;
    default: return digit_count(d) <= std::clamp(t.precision, 1, kMaxPrecision) || d.units == 0;
  }
}

SqlError arithmetic_overflow(const std::string& from, const TypeInfo& to) {
  return SqlError(8115, "Arithmetic overflow error converting " + from + " to data type " + type_name(to.type) + ".");
}

}  // namespace erpsim
