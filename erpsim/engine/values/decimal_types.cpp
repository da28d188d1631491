// The types SQL Server gives the results of exact arithmetic and of CASE and COALESCE.

#include "engine/values/decimal_types.h"

#include <algorithm>

#include "engine/values/decimal.h"

namespace erpsim {

TypeInfo as_decimal(const TypeInfo& t) {
  switch (t.type) {
    case SqlType::Bit: return decimal_type(1, 0);
    case SqlType::TinyInt: return decimal_type(3, 0);
    case SqlType::SmallInt: return decimal_type(5, 0);
    case SqlType::Int: return decimal_type(10, 0);
    case SqlType::BigInt: return decimal_type(19, 0);
    case SqlType::SmallMoney: return decimal_type(10, 4);
    case SqlType::Money: return decimal_type(19, 4);
    default: return t;
  }
}

TypeInfo arithmetic_type(char op, const TypeInfo& ta, const TypeInfo& tb) {
  if (ta.type != SqlType::Decimal && tb.type != SqlType::Decimal)
    return TypeInfo{ta.type == SqlType::Money || tb.type == SqlType::Money ? SqlType::Money : SqlType::SmallMoney};
  const TypeInfo a = as_decimal(ta), b = as_decimal(tb);
  const int p1 = a.precision, s1 = a.scale, p2 = b.precision, s2 = b.scale;
  int p = 0, s = 0;
  switch (op) {
    case '+':
    case '-':
      s = std::max(s1, s2);
      p = s + std::max(p1 - s1, p2 - s2) + 1;
      if (p > kMaxPrecision) s = std::min(s, kMaxPrecision - std::max(p1 - s1, p2 - s2));
      break;
    case '*':
      p = p1 + p2 + 1;
      s = s1 + s2;
      break;
    case '/':
      s = std::max(6, s1 + p2 + 1);
      p = p1 - s1 + s2 + s;
      break;
    default:  // '%'
      s = std::max(s1, s2);
      p = std::min(p1 - s1, p2 - s2) + s;
      break;
  }
  if (p > kMaxPrecision && (op == '*' || op == '/')) {
    // Keep the integral part where 32 digits hold it, else at most 6 decimals.
    const int integral = p - s;
    s = std::max(std::min(s, kMaxPrecision - integral), std::min(s, 6));
  }
  return decimal_type(std::clamp(p, 1, kMaxPrecision), std::max(s, 0));
}

namespace {

// Two texts: the higher type, as long as the longer (max beyond what the type holds).
TypeInfo common_text_type(const TypeInfo& a, const TypeInfo& b) {
  TypeInfo t = higher(a, b);
  t.length = std::max(a.length, b.length);
  t.max_length = a.max_length || b.max_length || t.length > (is_unicode(t.type) ? 4000 : 8000);
  if (t.max_length) t.length = 0;
  return t;
}

}  // namespace

TypeInfo common_type(const TypeInfo& a, const TypeInfo& b) {
  if (is_string(a.type) && is_string(b.type)) return common_text_type(a, b);
  const TypeInfo h = higher(a, b);
  if (h.type != SqlType::Decimal || !is_exact_numeric(a.type) || !is_exact_numeric(b.type)) return h;
  const TypeInfo x = as_decimal(a), y = as_decimal(b);
  const int scale = std::max(x.scale, y.scale);
  return decimal_type(std::min(kMaxPrecision, std::max(x.precision - x.scale, y.precision - y.scale) + scale), scale);
}

}  // namespace erpsim
