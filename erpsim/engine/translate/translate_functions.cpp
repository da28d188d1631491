// Translation of T-SQL function calls: aggregates, the NULL functions, text and number
// functions (into erpsim's SQLite functions), and those the session answers.

#include <algorithm>
#include <iterator>

#include "engine/values/decimal.h"
#include "engine/values/decimal_types.h"
#include "engine/translate/translator.h"

namespace erpsim {

namespace {

// Chooses which branch of function() translates a known name.
enum class Family { Aggregate, Null, Text, Number, Clock, Message };

// A known function's name and its inclusive bounds on argument count.
struct Shape {
  std::string_view name;
  std::size_t min_args, max_args;
  Family family;
};

// Names are compared exactly with the call's text; a name not listed goes to session_call().
constexpr Shape kShapes[] = {
    {"COUNT", 1, 1, Family::Aggregate},   {"SUM", 1, 1, Family::Aggregate},     {"AVG", 1, 1, Family::Aggregate},
    {"MIN", 1, 1, Family::Aggregate},     {"MAX", 1, 1, Family::Aggregate},     {"ISNULL", 2, 2, Family::Null},
    {"COALESCE", 2, 1000, Family::Null},  {"NULLIF", 2, 2, Family::Null},       {"LEN", 1, 1, Family::Text},
    {"LEFT", 2, 2, Family::Text},         {"RIGHT", 2, 2, Family::Text},        {"SUBSTRING", 3, 3, Family::Text},
    {"REPLACE", 3, 3, Family::Text},      {"STUFF", 4, 4, Family::Text},        {"UPPER", 1, 1, Family::Text},
    {"LOWER", 1, 1, Family::Text},        {"LTRIM", 1, 2, Family::Text},        {"RTRIM", 1, 2, Family::Text},
    {"TRIM", 1, 2, Family::Text},         {"CHARINDEX", 2, 3, Family::Text},    {"CONCAT", 2, 254, Family::Text},
    {"ROUND", 2, 3, Family::Number},      {"ABS", 1, 1, Family::Number},        {"GETDATE", 0, 0, Family::Clock},
    {"NEWID", 0, 0, Family::Clock},       {"FORMATMESSAGE", 1, 1000, Family::Message},
};

// Trailing flag telling erpsim's SQLite text functions whether an argument is Unicode.
std::string unicode_flag(const Typed& t) { return is_unicode(t.type.type) ? ",1" : ",0"; }

// "f(a, b, ...)" over the arguments' SQL.
std::string call(const std::string& f, const std::vector<Typed>& a, const std::string& tail = "") {
  // The tail follows the last argument directly, so it must start with a comma: call("tsql_len",
  // {x}, ",0") gives tsql_len(x,0).
  std::string sql = f + "(";
  for (std::size_t i = 0; i < a.size(); ++i) sql += (i ? "," : "") + a[i].sql;
  return sql + tail + ")";
}

}  // namespace

// Finds the shape, checks the argument count, translates every argument left to right, then hands
// them to the family's translator.
Typed Translator::function(const Expr& e, const Scope* scope) {
  const std::string& f = e.text;
  const auto shape = std::find_if(std::begin(kShapes), std::end(kShapes), [&](const Shape& s) { return s.name == f; });
  if (shape == std::end(kShapes)) return session_call(e);
  Typed r;
  r.nullable = false;
  // COUNT(*) is caught before the arguments are translated, because expr() rejects a bare *.
  if (f == "COUNT" && e.args.size() == 1 && e.args[0]->kind == Expr::Kind::Star) {
    r.sql = "count(*)";
    r.type = int_type();
    return r;
  }
  if (e.args.size() < shape->min_args || e.args.size() > shape->max_args)
    throw SqlError(174, "The " + lower(f) + " function requires " + std::to_string(shape->min_args) + " argument(s).", 15);
  std::vector<Typed> a;
  for (const auto& arg : e.args) a.push_back(expr(*arg, scope));
  switch (shape->family) {
    case Family::Aggregate: return aggregate(e, a);
    case Family::Null: return null_function(f, a);
    case Family::Text: return text_function(f, a);
    case Family::Number:
      r.nullable = true;
      if (f == "ABS") {
        r.type = a[0].type;
        // A decimal-kind value travels as text, so its absolute value is that text without a
        // leading minus.
        r.sql = is_decimal_kind(r.type.type) ? "ltrim(" + a[0].sql + ",'-')" : "abs(" + a[0].sql + ")";
        return r;
      }
      // ROUND keeps its argument's type; decimals are rounded exactly.
      r.type = is_numeric(a[0].type.type) ? a[0].type : float_type();
      // A non-numeric argument is rounded as a float. The third argument defaults to 0, and the
      // packed type gives tsql_round the result type.
      r.sql = "tsql_round(" + convert(a[0], r.type, false) + "," + a[1].sql + "," + (a.size() == 3 ? a[2].sql : "0") +
              "," + std::to_string(pack_type(r.type)) + ")";
      return r;
    case Family::Clock:
      r.sql = f == "GETDATE" ? "tsql_getdate()" : "tsql_newid()";
      // GETDATE is datetime and NEWID uniqueidentifier, both not nullable.
      r.type = f == "GETDATE" ? datetime_type() : TypeInfo{SqlType::UniqueIdentifier};
      return r;
    case Family::Message: return formatted_message(e, a);
  }
  return r;
}

Typed Translator::aggregate(const Expr& e, const std::vector<Typed>& a) {
  // The lowered name is what SQLite and the error messages use.
  const std::string f = lower(e.text);
  const std::string distinct = e.distinct ? "DISTINCT " : "";
  const TypeInfo& t = a[0].type;
  Typed r;
  r.type = t;
  // COUNT of an expression is int and never NULL.
  if (f == "count") {
    r.sql = "count(" + distinct + a[0].sql + ")";
    r.type = int_type();
    r.nullable = false;
    return r;
  }
  if (f == "sum" || f == "avg") {
    if (is_string(t.type)) throw SqlError(8117, "Operand data type " + type_name(t.type) + " is invalid for " + f + " operator.");
    // Small integers and bit sum as int, and real as float. A decimal takes the highest precision,
    // keeping its scale for SUM and at least 6 for AVG: AVG of decimal(10,2) is
    // decimal(kMaxPrecision,6).
    if (t.type == SqlType::TinyInt || t.type == SqlType::SmallInt || t.type == SqlType::Bit) r.type = int_type();
    if (t.type == SqlType::Real) r.type = float_type();
    if (t.type == SqlType::Decimal) r.type = decimal_type(kMaxPrecision, f == "avg" ? std::max(6, t.scale) : t.scale);
  }
  // SQLite's avg is real, so an integer average is cast back: 1 and 2 give 1.5, then 1. Decimal
  // kinds use tsql_sum or tsql_avg with the packed result type. MIN, MAX and the other sums use
  // SQLite's function with the argument's ordering collation.
  if (f == "avg" && is_integer(r.type.type))
    r.sql = "CAST(avg(" + distinct + a[0].sql + ") AS INTEGER)";
  else if ((f == "sum" || f == "avg") && is_decimal_kind(t.type))
    r.sql = "tsql_" + f + "(" + distinct + a[0].sql + "," + std::to_string(pack_type(r.type)) + ")";
  else
    r.sql = f + "(" + distinct + a[0].sql + order_collation(t) + ")";
  return r;
}

Typed Translator::null_function(const std::string& f, std::vector<Typed>& a) {
  Typed r;
  if (f == "ISNULL") {
    // ISNULL takes the first argument's type unless that argument is a bare NULL. The second
    // argument is converted to it, and the result is nullable only if the second argument is.
    r.type = a[0].null_literal ? a[1].type : a[0].type;
    r.sql = "ifnull(" + a[0].sql + "," + (a[0].null_literal ? a[1].sql : convert(a[1], r.type, false)) + ")";
    r.nullable = a[1].nullable;
  } else if (f == "COALESCE") {
    // COALESCE is typed like CASE: bare NULLs are skipped and the rest joined by common_type.
    // Every argument is then converted to the result type.
    bool typed = false;
    r.type = a[0].type;
    for (const auto& x : a) {
      if (x.null_literal) continue;
      r.type = typed ? common_type(r.type, x.type) : x.type;
      typed = true;
    }
    for (auto& x : a) x.sql = convert(x, r.type, false);
    r.sql = call("coalesce", a);
  } else {  // NULLIF
    // coerce_pair may rewrite either argument first, so the ELSE branch and r.type use the first
    // argument as coerced.
    const std::string collate = coerce_pair(a[0], a[1]);
    r.type = a[0].type;
    r.sql = "(CASE WHEN " + a[0].sql + " = " + a[1].sql + collate + " THEN NULL ELSE " + a[0].sql + " END)";
  }
  return r;
}

Typed Translator::text_function(const std::string& f, std::vector<Typed>& a) {
  // Numbers and dates become text first; CHARINDEX's start and the counts stay numbers.
  const bool trims = f == "LTRIM" || f == "RTRIM" || f == "TRIM";
  // Counts how many leading arguments are texts: two for CHARINDEX, all for CONCAT, REPLACE and
  // the trims, otherwise only the first. STUFF's replacement is text too, so LEFT(123, 2) turns
  // 123 into varchar and keeps 2 a number.
  const std::size_t texts = f == "CHARINDEX" ? 2 : f == "CONCAT" || f == "REPLACE" || trims ? a.size() : 1;
  bool unicode = false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if ((i < texts || (f == "STUFF" && i == 3)) && !is_string(a[i].type.type) && !a[i].null_literal) {
      a[i].sql = convert(a[i], varchar_type(0, false), false);
      a[i].type = varchar_type(0, false);
    }
    // Unicode is judged over all arguments after conversion.
    unicode |= is_unicode(a[i].type.type);
  }
  Typed r;
  // The result keeps the first argument's type unless a branch below sets another.
  r.type = a[0].type;
  const std::string name = "tsql_" + lower(f);
  if (f == "LEN" || f == "LEFT" || f == "RIGHT" || f == "SUBSTRING" || f == "STUFF") {
    // Counted in UTF-16 code units for Unicode texts, in characters (code page bytes) otherwise.
    r.sql = call(name, a, unicode_flag(a[0]));
    if (f == "LEN") r.type = int_type();
    if (f == "STUFF") r.type = varchar_type(0, unicode);
  } else if (f == "CHARINDEX") {
    // Two-argument CHARINDEX gets start 1 supplied. The flag follows the second argument, the text
    // searched.
    r.sql = call(name, a, (a.size() == 2 ? ",1" : "") + unicode_flag(a[1]));
    r.type = int_type();
  } else if (f == "REPLACE") {
    r.sql = call(name, a);
    // A fixed length doubles, capped at 4000: varchar(30) gives 60 and varchar(3000) gives 4000. A
    // max or zero length stays max.
    const bool bounded = !a[0].type.max_length && a[0].type.length > 0;
    r.type = varchar_type(bounded ? std::min(a[0].type.length * 2, 4000) : 0, unicode);
  } else if (f == "UPPER" || f == "LOWER") {
    r.sql = call(name, a);
  } else if (f == "CONCAT") {
    r.sql = "(";
    // Each argument is wrapped in ifnull(x,''), so NULLs add nothing and CONCAT is never NULL.
    for (std::size_t i = 0; i < a.size(); ++i) r.sql += (i ? " || " : "") + std::string("ifnull(") + a[i].sql + ",'')";
    r.sql += ")";
    r.type = varchar_type(0, unicode);
    r.nullable = false;
  } else {  // LTRIM, RTRIM, TRIM: blanks, or the characters given
    // With one argument blanks are trimmed; with two, both go to SQLite's function in their given
    // order.
    r.sql = call(lower(f), a, a.size() == 1 ? ",' '" : "");
  }
  return r;
}

// FORMATMESSAGE of a message text: the arguments travel with their types, which decide what
// the text's placeholders take.
Typed Translator::formatted_message(const Expr& e, const std::vector<Typed>& a) {
  // Only a message text is accepted; a message number is unsupported.
  if (!is_string(a[0].type.type)) throw unsupported("FORMATMESSAGE with a message number", e.line);
  Typed r;
  r.sql = "tsql_formatmessage(" + a[0].sql;
  // Each argument after the text is preceded by its packed type, so FORMATMESSAGE('%d', 5) passes
  // the packed int type before 5.
  for (std::size_t i = 1; i < a.size(); ++i) r.sql += "," + std::to_string(pack_type(a[i].type)) + "," + a[i].sql;
  r.sql += ")";
  // The result is nvarchar(2047).
  r.type = varchar_type(2047, true);
  return r;
}

// Functions the session answers; their arguments must be constants or variables.
Typed Translator::session_call(const Expr& e) {
  std::vector<Value> values;
  // constant() throws for anything but constants, variables and the foldable session functions.
  for (const auto& a : e.args) values.push_back(constant(*a));
  Typed r;
  // The session sets the result type. The value is put in that type's stored form and bound as a
  // parameter, or written as NULL.
  Value v = stored_form(env_.session_function(e.text, values, r.type), r.type);
  r.sql = std::holds_alternative<std::monostate>(v) ? "NULL" : param(std::move(v));
  return r;
}

}  // namespace erpsim
