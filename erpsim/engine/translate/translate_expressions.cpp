// Translation of expressions into SQLite SQL, with the T-SQL type of each: literals, columns,
// variables, CAST and CONVERT, CASE, subqueries and predicates. Operators are in
// translate_operators.cpp, functions in translate_functions.cpp.

#include "engine/translate/translator.h"

#include <algorithm>
#include <cstdlib>

#include "engine/values/decimal.h"
#include "engine/values/decimal_types.h"

namespace erpsim {

namespace {

// 12.345 is numeric(5,3), 0.05 numeric(2,2): leading zeros do not count.
TypeInfo literal_decimal_type(const std::string& text) {
  // Both positions are indexes into the literal's text, which holds digits with an optional point.
  const auto dot = text.find('.');
  const std::size_t first = text.find_first_not_of('0');
  // The whole part counts digits from the first non-zero one up to the point. When that first
  // non-zero character is at or after the point, the whole part is 0, as in 0.05, where it is the
  // point itself.
  const int whole = static_cast<int>(dot == std::string::npos ? text.size() - first : first < dot ? dot - first : 0);
  const int scale = dot == std::string::npos ? 0 : static_cast<int>(text.size() - dot - 1);
  // Precision is whole plus scale, kept at least the scale and at least 1, and at most
  // kMaxPrecision. So 12.345 gives 2+3=5 with scale 3, 0.05 gives 0+2=2 with scale 2, and 5. gives
  // precision 1 with scale 0.
  return decimal_type(std::clamp(whole + scale, std::max(scale, 1), kMaxPrecision), std::min(scale, kMaxPrecision));
}

}  // namespace

// Evaluates an expression while translating, as CAST styles and session function arguments need.
// Decimal and money text is parsed as a double here, so the value is not exact.
Value Translator::constant(const Expr& e) {
  switch (e.kind) {
    case Expr::Kind::Null: return {};
    case Expr::Kind::String: return e.text;
    case Expr::Kind::Integer: return static_cast<std::int64_t>(std::strtoll(e.text.c_str(), nullptr, 10));
    case Expr::Kind::Decimal:
    case Expr::Kind::Float:
    case Expr::Kind::Money: return std::strtod(e.text.c_str(), nullptr);
    case Expr::Kind::Variable: {
      // An undeclared variable reads as NULL here, whereas reference() raises error 137 for it.
      const Variable* v = env_.variable(e.text);
      return v ? v->value : Value{};
    }
    case Expr::Kind::Function:
      // Only these session functions are folded, each argument folded in turn. The type the
      // session reports through t is dropped.
      if (e.text == "OBJECT_ID" || e.text == "DB_NAME" || e.text == "APP_NAME") {
        TypeInfo t;
        std::vector<Value> args;
        for (const auto& a : e.args) args.push_back(constant(*a));
        return env_.session_function(e.text, args, t);
      }
      break;
    case Expr::Kind::Unary:
      if (e.text == "-") {
        Value v = constant(*e.args[0]);
        // Only an integer or a double is negated; a negated NULL or text falls through to the
        // error below.
        if (auto* i = std::get_if<std::int64_t>(&v)) return -*i;
        if (auto* d = std::get_if<double>(&v)) return -*d;
      }
      break;
    default: break;
  }
  // The message names the function when a function call could not be folded.
  throw unsupported(e.kind == Expr::Kind::Function ? e.text + " of this argument" : "this argument (a constant or variable is needed)",
                    e.line);
}

// Resolves a column from the innermost scope outward, so an inner source shadows an outer one. The
// SQL names the source's SQL alias and the column as stored, in its stored case.
Typed Translator::column(const Expr& e, const Scope* scope) {
  const Name& n = e.name;
  if (n.size() > 2) throw unsupported("column names with schema or database (" + name_text(n) + ")", e.line);
  // Column names match regardless of case; the qualifier is lowered and compared with each source
  // alias exactly as the alias is stored.
  const std::string col = lower(n.back());
  const std::string qual = n.size() == 2 ? lower(n[0]) : "";
  for (const Scope* s = scope; s; s = s->outer) {
    const Source* found_src = nullptr;
    const ColumnMeta* found = nullptr;
    for (const auto& src : s->sources) {
      if (!qual.empty() && src.alias != qual) continue;
      for (const auto& c : src.columns) {
        if (lower(c.name) != col) continue;
        // A second match within the same scope is error 209, whether it comes from another source
        // or from a repeated name in one source. Matches are counted only within one scope.
        if (found) {
          SqlError err(209, "Ambiguous column name '" + n.back() + "'.");
          err.aborts_scope = true;
          throw err;
        }
        found = &c;
        found_src = &src;
      }
    }
    if (found) {
      Typed t;
      t.sql = found_src->sql_alias + "." + quote_name(found->name);
      t.type = found->type;
      t.nullable = found->nullable;
      t.name = found->name;
      return t;
    }
    // If a qualifier names a source in this scope but that source lacks the column, the search
    // stops, so an outer source with the same alias is never tried. The result is then an invalid
    // column error.
    if (!qual.empty()) {
      bool qualifier_known = false;
      for (const auto& src : s->sources) qualifier_known |= src.alias == qual;
      if (qualifier_known) break;
    }
  }
  // Error 4104 is raised only when no scope at all has a source with that alias.
  if (!qual.empty()) {
    bool any = false;
    for (const Scope* s = scope; s; s = s->outer)
      for (const auto& src : s->sources) any |= src.alias == qual;
    if (!any) {
      SqlError err(4104, "The multi-part identifier \"" + name_text(n) + "\" could not be bound.");
      err.aborts_scope = true;
      throw err;
    }
  }
  throw invalid_column(n.back());
}

// Dispatches on the expression kind; each branch returns the SQL together with its T-SQL type.
Typed Translator::expr(const Expr& e, const Scope* scope) {
  switch (e.kind) {
    case Expr::Kind::Null:
    case Expr::Kind::Integer:
    case Expr::Kind::Decimal:
    case Expr::Kind::Float:
    case Expr::Kind::Money:
    case Expr::Kind::String:
    case Expr::Kind::HexLiteral: return literal(e);
    case Expr::Kind::Variable:
    case Expr::Kind::Global: return reference(e);
    case Expr::Kind::Column: return column(e, scope);
    // function() takes COUNT(*) before its argument reaches here, so any other bare * is a syntax
    // error.
    case Expr::Kind::Star: throw syntax_error_near("*");
    case Expr::Kind::Unary: return unary(e, scope);
    case Expr::Kind::Binary: return binary(e, scope);
    case Expr::Kind::Function: return function(e, scope);
    case Expr::Kind::Cast: return cast(e, scope);
    case Expr::Kind::Case: return case_of(e, scope);
    case Expr::Kind::Subquery:
    case Expr::Kind::Exists:
    case Expr::Kind::InSubquery: return subquery(e, scope);
    case Expr::Kind::InList:
    case Expr::Kind::Between:
    case Expr::Kind::Like:
    case Expr::Kind::IsNull: return predicate(e, scope);
  }
  // Reached only for a kind the switch does not list.
  throw syntax_error_near("?");
}

Typed Translator::literal(const Expr& e) {
  Typed r;
  // Literals are not nullable unless a branch below says otherwise.
  r.nullable = false;
  // Decimals travel as their exact text; beyond int's range an integer constant is numeric.
  auto exact = [&](const TypeInfo& t) {
    r.type = t;
    // The literal's text is converted from varchar to t and emitted as a quoted string, so the
    // value stays exact instead of becoming an SQLite real.
    r.sql = quote_string(std::get<std::string>(convert_value(Value{e.text}, varchar_type(0, false), t)));
  };
  switch (e.kind) {
    case Expr::Kind::Null:
      r.sql = "NULL";
      r.null_literal = true;
      r.nullable = true;
      // An untyped NULL counts as int. null_literal lets CASE, COALESCE, ISNULL and the operators
      // skip it when choosing types.
      r.type = int_type();
      break;
    case Expr::Kind::Integer: {
      // Counts digits after leading zeros, always keeping at least the last one: 007 gives 1, and
      // 0000 gives 1.
      const auto digits = e.text.size() - std::min(e.text.find_first_not_of('0'), e.text.size() - 1);
      // At ten digits, the last ten are compared as text with int's maximum, which orders like
      // numbers at equal length. So 2147483647 stays int, while 2147483648 becomes numeric(10,0).
      if (digits > 10 || (digits == 10 && e.text.substr(e.text.size() - 10) > "2147483647")) {
        exact(literal_decimal_type(e.text));
      } else {
        r.sql = e.text;
        r.type = int_type();
      }
      break;
    }
    case Expr::Kind::Decimal: exact(literal_decimal_type(e.text)); break;
    case Expr::Kind::Money: exact(TypeInfo{SqlType::Money}); break;
    case Expr::Kind::Float:
      r.sql = e.text;
      r.type = float_type();
      break;
    case Expr::Kind::String:
      r.sql = quote_string(e.text);
      // Length counts characters under the literal's Unicode flag; '' still gets length 1.
      r.type = varchar_type(std::max<int>(1, static_cast<int>(text_length(e.text, e.unicode))), e.unicode);
      // Keeps a pointer to the parse node, so e must outlive the result.
      r.literal = &e;
      break;
    default:  // HexLiteral
      // An odd number of hex digits gets a leading zero to make whole bytes; the digits ABCD give
      // X'ABCD', typed varbinary(2).
      r.sql = "X'" + (e.text.size() % 2 ? "0" + e.text : e.text) + "'";
      r.type = TypeInfo{SqlType::VarBinary, std::max<int>(1, static_cast<int>(e.text.size() / 2))};
      r.nullable = true;
      break;
  }
  return r;
}

// Variables and globals are read now and bound as parameters, so the SQL carries their values as
// of translation. A NULL value is written as the NULL keyword instead.
Typed Translator::reference(const Expr& e) {
  Typed r;
  Value v;
  if (e.kind == Expr::Kind::Global) {
    // The environment sets r.type through its out-parameter, and stored_form puts the value in
    // that type's stored form.
    v = stored_form(env_.global(e.text, r.type), r.type);
  } else if (const Variable* var = env_.variable(e.text)) {
    v = var->value;
    r.type = var->type;
  } else {
    throw SqlError(137, "Must declare the scalar variable \"" + e.text + "\".", 15, 2);
  }
  r.sql = std::holds_alternative<std::monostate>(v) ? "NULL" : param(std::move(v));
  return r;
}

// The style comes from a second argument only when it folds to an integer; a non-constant one
// makes constant() throw.
Typed Translator::cast(const Expr& e, const Scope* scope) {
  Typed a = expr(*e.args[0], scope);
  int style = 0;
  if (e.args.size() > 1) {
    Value s = constant(*e.args[1]);
    if (auto* i = std::get_if<std::int64_t>(&s)) style = static_cast<int>(*i);
  }
  Typed r;
  r.type = e.cast_type;
  // CAST of a bare NULL stays NULL but takes the target type.
  r.sql = a.null_literal ? "NULL" : convert(a, e.cast_type, false, style, true);
  r.nullable = a.nullable || a.null_literal;
  return r;
}

Typed Translator::case_of(const Expr& e, const Scope* scope) {
  std::size_t i = 0;
  Typed operand;
  // Arguments run: an optional operand, then WHEN/THEN pairs, then an optional ELSE last. The
  // operand is translated once, but its SQL is repeated in every WHEN comparison.
  if (e.has_operand) operand = expr(*e.args[i++], scope);
  const std::size_t end = e.args.size() - (e.has_else ? 1 : 0);
  std::vector<std::string> conditions;
  std::vector<Typed> results;
  for (; i + 1 <= end && i < end; i += 2) {
    if (e.has_operand) {
      // Each WHEN works on its own copy of the operand, as coerce_pair may rewrite either side's
      // SQL and type.
      Typed left = operand;
      Typed w = expr(*e.args[i], scope);
      const std::string collate = coerce_pair(left, w);
      conditions.push_back(left.sql + " = " + w.sql + collate);
    } else {
      conditions.push_back(expr(*e.args[i], scope).sql);
    }
    results.push_back(expr(*e.args[i + 1], scope));
  }
  if (e.has_else) results.push_back(expr(*e.args.back(), scope));
  // The result type is common to all branches, and every branch is converted to it.
  Typed r;
  bool typed = false;
  // Bare NULL branches are skipped, so CASE WHEN c THEN NULL ELSE 2.5 END takes the decimal's
  // type. If every branch is a bare NULL, r.type stays default.
  for (const Typed& t : results) {
    if (t.null_literal) continue;
    r.type = typed ? common_type(r.type, t.type) : t.type;
    typed = true;
  }
  r.sql = "(CASE";
  // Without ELSE, SQLite's CASE yields NULL when no WHEN holds.
  for (std::size_t k = 0; k < conditions.size(); ++k) r.sql += " WHEN " + conditions[k] + " THEN " + convert(results[k], r.type, false);
  if (e.has_else) r.sql += " ELSE " + convert(results.back(), r.type, false);
  r.sql += " END)";
  return r;
}

// EXISTS and IN are bit. Scalar subqueries take their column's type, and FOR XML ones an nvarchar
// of length 0, which the code uses for max.
Typed Translator::subquery(const Expr& e, const Scope* scope) {
  Typed r;
  r.type = bit_type();
  if (e.kind == Expr::Kind::Subquery && e.select->for_xml) {
    r.sql = for_xml(*e.select, scope);
    r.type = varchar_type(0, true);
    return r;
  }
  if (e.kind == Expr::Kind::Exists) {
    r.sql = std::string(e.negated ? "(NOT " : "(") + "EXISTS (" + select(*e.select, scope).sql + "))";
    return r;
  }
  Typed a = e.kind == Expr::Kind::InSubquery ? expr(*e.args[0], scope) : Typed{};
  SelectSql s = select(*e.select, scope, e.kind == Expr::Kind::Subquery);
  // Both scalar and IN subqueries must give exactly one column, or error 116 is raised.
  if (s.columns.size() != 1)
    throw SqlError(116, "Only one expression can be specified in the select list when the subquery is not introduced with EXISTS.");
  const TypeInfo& t = s.columns[0].type;
  if (e.kind == Expr::Kind::Subquery) {
    // SQLite would take the first of several rows; SQL Server refuses them (512).
    r.sql = "(SELECT tsql_single(c0) FROM (SELECT c0 FROM (" + s.sql + ") LIMIT 2))";
    r.type = t;
    return r;
  }
  // The left side's ordering collation is added only when both sides agree on being text and on
  // being of decimal kind. So varchar IN (SELECT varchar) gets it, while int IN (SELECT varchar)
  // does not.
  const bool same_kind = is_string(a.type.type) == is_string(t.type) && is_decimal_kind(a.type.type) == is_decimal_kind(t.type);
  r.sql = "(" + a.sql + (same_kind ? order_collation(a.type) : "") + (e.negated ? " NOT IN (" : " IN (") + s.sql + "))";
  return r;
}

Typed Translator::predicate(const Expr& e, const Scope* scope) {
  Typed a = expr(*e.args[0], scope);
  Typed r;
  r.type = bit_type();
  const std::string open = e.negated ? "(NOT " : "(";
  if (e.kind == Expr::Kind::InList) {
    std::string list, collate;
    for (std::size_t i = 1; i < e.args.size(); ++i) {
      // Each item is coerced against a copy of the left operand, so the left SQL stays as
      // translated and only the items may be converted.
      Typed left = a;
      Typed x = expr(*e.args[i], scope);
      collate = coerce_pair(left, x);
      list += (i > 1 ? "," : "") + x.sql;
    }
    // Only the last item's collation suffix is kept, and it is placed after the left operand.
    r.sql = "(" + a.sql + collate + (e.negated ? " NOT IN (" : " IN (") + list + "))";
  } else if (e.kind == Expr::Kind::Between) {
    // Two copies of the left operand are needed, as coercion against the lower and the upper bound
    // may rewrite it differently.
    Typed lo = expr(*e.args[1], scope), hi = expr(*e.args[2], scope), a2 = a;
    const std::string c1 = coerce_pair(a, lo), c2 = coerce_pair(a2, hi);
    r.sql = open + "(" + a.sql + " >= " + lo.sql + c1 + " AND " + a2.sql + " <= " + hi.sql + c2 + "))";
  } else if (e.kind == Expr::Kind::Like) {
    // Without a Unicode argument the value's trailing blanks do not count.
    const Typed pattern = expr(*e.args[1], scope);
    // Flag 1 asks tsql_like to ignore trailing blanks; a Unicode value or pattern gives 0.
    const bool blank_padded = !is_unicode(a.type.type) && !is_unicode(pattern.type.type);
    r.sql = open + "tsql_like(" + a.sql + ", " + pattern.sql + (blank_padded ? ", 1))" : ", 0))");
  } else {  // IsNull
    // Negation here uses IS NOT NULL rather than the NOT prefix.
    r.sql = "(" + a.sql + (e.negated ? " IS NOT NULL)" : " IS NULL)");
  }
  return r;
}

}  // namespace erpsim
