// Translation of operators: comparisons with the coercion of their operands, AND, OR, NOT,
// concatenation, and arithmetic with T-SQL's result types and overflow checks.

#include <initializer_list>

#include "engine/values/date_time_numbers.h"
#include "engine/values/decimal_types.h"
#include "engine/translate/translator.h"

namespace erpsim {

namespace {

// Integer arithmetic as SQL Server checks it: a result its type cannot hold is error 8115.
// A chain of it is checked once, at its end, as SQLite's parser cannot nest a check for each
// step of a long one (a step beyond 64 bits still shows: SQLite makes it a float).
void continue_integer_chain(const TypeInfo& t, std::initializer_list<Typed*> operands) {
  for (Typed* o : operands)
    if (!o->unchecked_integer.empty() && o->type == t) o->sql = o->unchecked_integer;
}

void check_integer_range(Typed& r) {
  if (!is_integer(r.type.type) || r.type.type == SqlType::Bit) return;
  r.unchecked_integer = r.sql;
  r.sql = "tsql_integer(" + r.sql + "," + std::to_string(pack_type(r.type)) + ")";
}

}  // namespace

std::string Translator::coerce_pair(Typed& a, Typed& b) {
  if (a.null_literal || b.null_literal) return "";
  const bool as = is_string(a.type.type), bs = is_string(b.type.type);
  if (as && bs) return " COLLATE TSQL";
  if (as != bs) {
    Typed& s = as ? a : b;
    const Typed& o = as ? b : a;
    if (o.type.type == SqlType::UniqueIdentifier) return " COLLATE NOCASE";
    s.sql = convert(s, o.type, false);
    s.type = o.type;
    return "";
  }
  if (is_datetime(a.type.type) != is_datetime(b.type.type)) {
    // A number compares with a datetime or smalldatetime as the days it stands for.
    Typed& date = is_datetime(a.type.type) ? a : b;
    Typed& number = is_datetime(a.type.type) ? b : a;
    if (!counts_days(date.type.type) || !is_numeric(number.type.type))
      throw SqlError(206, "Operand type clash: " + type_name(a.type.type) + " is incompatible with " + type_name(b.type.type));
    number.sql = convert(number, date.type, false);
    number.type = date.type;
    return "";
  }
  const bool ad = is_decimal_kind(a.type.type), bd = is_decimal_kind(b.type.type);
  if (!ad && !bd) return "";
  // Decimals compare by value as texts; an integer's text is its decimal form already, a
  // float wins and takes the decimal as a float.
  for (Typed* t : {&a, &b}) {
    if (is_decimal_kind(t->type.type)) continue;
    if (is_integer(t->type.type)) {
      t->sql = "CAST(" + t->sql + " AS TEXT)";
    } else {
      Typed& d = t == &a ? b : a;
      d.sql = convert(d, t->type, false);
      d.type = t->type;
      return "";
    }
  }
  return " COLLATE TSQLDEC";
}

Typed Translator::binary(const Expr& e, const Scope* scope) {
  const std::string& op = e.text;
  Typed a = expr(*e.args[0], scope);
  Typed b = expr(*e.args[1], scope);
  Typed r;
  if (op == "AND" || op == "OR") {
    r.sql = "(" + a.sql + " " + op + " " + b.sql + ")";
    r.type = bit_type();
    return r;
  }
  if (op == "=" || op == "<>" || op == "<" || op == ">" || op == "<=" || op == ">=") {
    const std::string collate = coerce_pair(a, b);
    r.sql = "(" + a.sql + " " + op + " " + b.sql + collate + ")";
    r.type = bit_type();
    return r;
  }
  const bool as = is_string(a.type.type) && !a.null_literal, bs = is_string(b.type.type) && !b.null_literal;
  if (op == "+" && (as || a.null_literal) && (bs || b.null_literal) && (as || bs)) return concatenation(a, b);
  // Arithmetic: text operands are converted to the other operand's type.
  if (as) {
    a.sql = convert(a, b.type, false);
    a.type = b.type;
  }
  if (bs) {
    b.sql = convert(b, a.type, false);
    b.type = a.type;
  }
  if (is_datetime(a.type.type) || is_datetime(b.type.type)) return day_arithmetic(op, a, b, e.line);
  return arithmetic(op, a, b);
}

Typed Translator::concatenation(const Typed& a, const Typed& b) {
  // A NULL operand counts as the other text.
  const bool unicode = is_unicode(a.type.type) || is_unicode(b.type.type);
  const TypeInfo& sa = a.null_literal ? b.type : a.type;
  const TypeInfo& sb = b.null_literal ? a.type : b.type;
  const bool max = sa.max_length || sb.max_length || sa.length + sb.length > (unicode ? 4000 : 8000);
  Typed r;
  r.type = varchar_type(max ? 0 : sa.length + sb.length, unicode);
  if (env_.options().concat_null_yields_null)
    r.sql = "(" + a.sql + " || " + b.sql + ")";
  else
    r.sql = "(ifnull(" + a.sql + ",'') || ifnull(" + b.sql + ",''))";
  return r;
}

Typed Translator::arithmetic(const std::string& op, Typed& a, Typed& b) {
  Typed r;
  const TypeInfo& ta = a.null_literal ? b.type : a.type;
  const TypeInfo& tb = b.null_literal ? a.type : b.type;
  r.type = higher(ta, tb);
  if (is_decimal_kind(r.type.type)) {
    r.type = arithmetic_type(op[0], ta, tb);
    r.sql = "tsql_arith(" + a.sql + "," + b.sql + "," + std::to_string(static_cast<int>(op[0])) + "," +
            std::to_string(pack_type(r.type)) + ")";
    return r;
  }
  // Float arithmetic: a decimal operand joins as a float.
  for (Typed* t : {&a, &b})
    if (is_decimal_kind(t->type.type)) t->sql = convert(*t, float_type(), false);
  continue_integer_chain(r.type, {&a, &b});
  if (op == "/")
    r.sql = "tsql_div(" + a.sql + "," + b.sql + ")";
  else if (op == "%")
    r.sql = "tsql_mod(" + a.sql + "," + b.sql + ")";
  else
    r.sql = "(" + a.sql + " " + op + " " + b.sql + ")";
  check_integer_range(r);
  if (r.type.type == SqlType::Real) {
    // Computed as a float, kept as the real it is.
    Typed computed = r;
    computed.type = float_type();
    r.sql = convert(computed, r.type, false);
  }
  return r;
}

// datetime and smalldatetime count days: a number adds or takes away days, and one date less
// another is the days between them, as a date after 1900-01-01. The other date and time types
// take no numbers.
Typed Translator::day_arithmetic(const std::string& op, Typed& a, Typed& b, int line) {
  for (const Typed* t : {&a, &b}) {
    const Typed& other = t == &a ? b : a;
    if (!is_datetime(t->type.type) || counts_days(t->type.type)) continue;
    if (is_numeric(other.type.type) && !other.null_literal)
      throw SqlError(206, "Operand type clash: " + type_name(a.type.type) + " is incompatible with " + type_name(b.type.type));
    throw unsupported("date arithmetic with " + type_name(t->type.type), line);
  }
  if (op != "+" && op != "-") throw unsupported("date arithmetic with " + op, line);
  Typed r;
  r.type = higher(a.null_literal ? b.type : a.type, b.null_literal ? a.type : b.type);
  Typed days;
  days.type = float_type();
  days.sql = "(" + convert(a, float_type(), false, 0, true) + " " + op + " " + convert(b, float_type(), false, 0, true) + ")";
  r.sql = convert(days, r.type, false);
  return r;
}

Typed Translator::unary(const Expr& e, const Scope* scope) {
  Typed a = expr(*e.args[0], scope);
  Typed r;
  if (e.text == "NOT") {
    r.sql = "(NOT " + a.sql + ")";
    r.type = bit_type();
    return r;
  }
  r.type = a.type;
  if (e.text != "-") {
    r.sql = "(" + e.text + a.sql + ")";
  } else if (is_decimal_kind(a.type.type)) {
    r.sql = "tsql_arith(0," + a.sql + "," + std::to_string('-') + "," + std::to_string(pack_type(a.type)) + ")";
  } else {
    continue_integer_chain(a.type, {&a});
    r.sql = "(-" + a.sql + ")";
    check_integer_range(r);
  }
  return r;
}

}  // namespace erpsim
