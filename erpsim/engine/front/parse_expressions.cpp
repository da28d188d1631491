// Parsing of expressions, by precedence: OR, AND, NOT, predicates, + -, * / %, unary, primaries.

#include "engine/front/grammar.h"

#include <set>

namespace erpsim {

namespace {

const std::set<std::string, std::less<>> kFunctions = {
    "ISNULL", "COALESCE", "NULLIF", "LEN", "LEFT", "RIGHT", "SUBSTRING", "REPLACE", "STUFF", "UPPER", "LOWER",
    "LTRIM", "RTRIM", "CHARINDEX", "GETDATE", "ROUND", "ABS", "OBJECT_ID", "COLUMNPROPERTY", "APP_NAME",
    "DB_NAME", "SCOPE_IDENTITY", "ERROR_MESSAGE", "ERROR_NUMBER", "ERROR_SEVERITY", "ERROR_STATE",
    "ERROR_LINE", "ERROR_PROCEDURE", "XACT_STATE", "NEWID", "MAX", "MIN", "SUM", "COUNT", "AVG", "TRIM", "CONCAT", "FORMATMESSAGE",
    "HAS_PERMS_BY_NAME", "SERVERPROPERTY", "SUSER_SNAME"};

}  // namespace

bool is_known_function(std::string_view upper) { return kFunctions.count(upper) > 0; }

ExprP Parser::make(Expr::Kind k, int line) {
  auto e = std::make_unique<Expr>();
  e->kind = k;
  e->line = line;
  return e;
}

ExprP Parser::binary(std::string op, ExprP a, ExprP b) {
  auto e = make(Expr::Kind::Binary, a->line);
  e->text = std::move(op);
  e->args.push_back(std::move(a));
  e->args.push_back(std::move(b));
  return e;
}

ExprP Parser::expr() {
  Depth depth(*this);
  depth.deeper();  // parentheses, arguments and CASE parts nest through here
  ExprP a = and_expr();
  while (accept("OR")) {
    depth.deeper();
    a = binary("OR", std::move(a), and_expr());
  }
  return a;
}

ExprP Parser::and_expr() {
  Depth depth(*this);
  ExprP a = not_expr();
  while (accept("AND")) {
    depth.deeper();
    a = binary("AND", std::move(a), not_expr());
  }
  return a;
}

ExprP Parser::not_expr() {
  if (at("NOT")) {
    Depth depth(*this);
    depth.deeper();
    const int line = cur().line;
    ++p_;
    auto e = make(Expr::Kind::Unary, line);
    e->text = "NOT";
    e->args.push_back(not_expr());
    return e;
  }
  return predicate();
}

ExprP Parser::predicate() {
  const int line = cur().line;
  if (at("EXISTS")) {
    ++p_;
    expect_op("(");
    auto e = make(Expr::Kind::Exists, line);
    e->select = select();
    expect_op(")");
    return e;
  }
  ExprP a = additive();
  if (const std::string op = comparison_operator(); !op.empty()) {
    if (at("ALL") || at("ANY") || at("SOME")) throw unsupported(cur().upper + " subqueries", cur().line);
    return binary(op, std::move(a), additive());
  }
  if (accept("IS")) {
    auto e = make(Expr::Kind::IsNull, line);
    e->negated = accept("NOT");
    expect("NULL");
    e->args.push_back(std::move(a));
    return e;
  }
  bool negated = false;
  if (at("NOT") && (peek().is("IN") || peek().is("LIKE") || peek().is("BETWEEN"))) {
    ++p_;
    negated = true;
  }
  ExprP e;
  if (accept("IN"))
    e = in_predicate(std::move(a), line);
  else if (accept("LIKE"))
    e = like_predicate(std::move(a), line);
  else if (accept("BETWEEN"))
    e = between_predicate(std::move(a), line);
  else if (negated)
    fail();
  else
    return a;
  e->negated = negated;
  return e;
}

std::string Parser::comparison_operator() {
  for (const char* o : {"=", "<>", "!=", "<", ">", "<=", ">=", "!<", "!>"}) {
    if (!at_op(o)) continue;
    ++p_;
    const std::string op = o;
    if (op == "!=") return "<>";
    if (op == "!<") return ">=";
    if (op == "!>") return "<=";
    return op;
  }
  return "";
}

ExprP Parser::in_predicate(ExprP a, int line) {
  expect_op("(");
  ExprP e;
  if (at("SELECT")) {
    e = make(Expr::Kind::InSubquery, line);
    e->select = select();
    e->args.push_back(std::move(a));
  } else {
    e = make(Expr::Kind::InList, line);
    e->args.push_back(std::move(a));
    do e->args.push_back(expr());
    while (accept_op(","));
  }
  expect_op(")");
  return e;
}

ExprP Parser::like_predicate(ExprP a, int line) {
  auto e = make(Expr::Kind::Like, line);
  e->args.push_back(std::move(a));
  e->args.push_back(additive());
  if (at("ESCAPE")) throw unsupported("LIKE ... ESCAPE", cur().line);
  return e;
}

ExprP Parser::between_predicate(ExprP a, int line) {
  auto e = make(Expr::Kind::Between, line);
  e->args.push_back(std::move(a));
  e->args.push_back(additive());
  expect("AND");
  e->args.push_back(additive());
  return e;
}

ExprP Parser::additive() {
  Depth depth(*this);
  ExprP a = multiplicative();
  for (;;) {
    if (at_op("+") || at_op("-")) {
      depth.deeper();
      std::string op = cur().text;
      ++p_;
      a = binary(op, std::move(a), multiplicative());
    } else if (at_op("&") || at_op("|") || at_op("^")) {
      throw unsupported("bitwise operators", cur().line);
    } else {
      return a;
    }
  }
}

ExprP Parser::multiplicative() {
  Depth depth(*this);
  ExprP a = unary();
  while (at_op("*") || at_op("/") || at_op("%")) {
    depth.deeper();
    std::string op = cur().text;
    ++p_;
    a = binary(op, std::move(a), unary());
  }
  return a;
}

ExprP Parser::unary() {
  if (at_op("-") || at_op("+")) {
    Depth depth(*this);
    depth.deeper();
    const int line = cur().line;
    std::string op = cur().text;
    ++p_;
    auto e = make(Expr::Kind::Unary, line);
    e->text = op;
    e->args.push_back(unary());
    return e;
  }
  if (at_op("~")) throw unsupported("bitwise operators", cur().line);
  ExprP e = primary();
  if (at("COLLATE")) throw unsupported("COLLATE", cur().line);
  return e;
}

ExprP Parser::primary() {
  const Token& tok = cur();
  const int line = tok.line;
  switch (tok.kind) {
    case Token::Kind::Integer:
    case Token::Kind::Decimal:
    case Token::Kind::Float:
    case Token::Kind::Money:
    case Token::Kind::String:
    case Token::Kind::NString:
    case Token::Kind::Binary: return literal();
    case Token::Kind::Variable: {
      auto e = make(tok.text.starts_with("@@") ? Expr::Kind::Global : Expr::Kind::Variable, line);
      e->text = e->kind == Expr::Kind::Global ? tok.upper : tok.text;
      ++p_;
      return e;
    }
    case Token::Kind::Op:
      if (tok.text == "(") return parenthesised();
      fail();
    case Token::Kind::QuotedName: {
      auto e = make(Expr::Kind::Column, line);
      e->name = dotted_name();
      return e;
    }
    case Token::Kind::Word:
      return word_primary();
    default:
      fail();
  }
}

ExprP Parser::literal() {
  const Token& tok = cur();
  ExprP e;
  switch (tok.kind) {
    case Token::Kind::Integer:
      // Integers beyond bigint are decimals in T-SQL.
      e = make(tok.text.size() > 18 ? Expr::Kind::Decimal : Expr::Kind::Integer, tok.line);
      break;
    case Token::Kind::Decimal: e = make(Expr::Kind::Decimal, tok.line); break;
    case Token::Kind::Float: e = make(Expr::Kind::Float, tok.line); break;
    case Token::Kind::Money: e = make(Expr::Kind::Money, tok.line); break;
    case Token::Kind::String:
    case Token::Kind::NString:
      e = make(Expr::Kind::String, tok.line);
      e->unicode = tok.kind == Token::Kind::NString;
      break;
    default: e = make(Expr::Kind::HexLiteral, tok.line); break;  // Binary
  }
  e->text = tok.text;
  ++p_;
  return e;
}

// A subquery or an expression in parentheses.
ExprP Parser::parenthesised() {
  const int line = cur().line;
  ++p_;
  ExprP e;
  if (at("SELECT")) {
    e = make(Expr::Kind::Subquery, line);
    e->select = select();
  } else {
    e = expr();
  }
  expect_op(")");
  return e;
}

ExprP Parser::word_primary() {
  const Token& tok = cur();
  const int line = tok.line;
  if (tok.upper == "NULL") {
    ++p_;
    return make(Expr::Kind::Null, line);
  }
  if (tok.upper == "CASE") return case_expr();
  if (tok.upper == "NEXT" && peek().is("VALUE")) throw unsupported("NEXT VALUE FOR (sequences)", line);
  if (tok.upper == "CAST" && peek().op("(")) {
    p_ += 2;
    auto e = make(Expr::Kind::Cast, line);
    e->args.push_back(expr());
    expect("AS");
    e->cast_type = type(true);
    expect_op(")");
    return e;
  }
  if ((tok.upper == "CONVERT" || tok.upper == "TRY_CONVERT" || tok.upper == "TRY_CAST") && peek().op("(")) {
    if (tok.upper != "CONVERT") throw unsupported(tok.upper, line);
    p_ += 2;
    auto e = make(Expr::Kind::Cast, line);
    e->cast_type = type(true);
    expect_op(",");
    e->args.push_back(expr());
    if (accept_op(",")) e->args.push_back(expr());
    expect_op(")");
    return e;
  }
  if (tok.upper == "TRIM" && peek().op("(")) return trim_call();
  if (peek().op("(")) {
    if (!kFunctions.count(tok.upper)) throw unsupported("function " + tok.text, line);
    p_ += 2;
    auto e = make(Expr::Kind::Function, line);
    e->text = tok.upper;
    if (accept_op("*")) {
      if (tok.upper != "COUNT") fail();
      e->args.push_back(make(Expr::Kind::Star, line));
    } else if (!at_op(")")) {
      if (accept("DISTINCT")) e->distinct = true;
      else accept("ALL");
      do e->args.push_back(expr());
      while (accept_op(","));
    }
    expect_op(")");
    if (at("OVER")) throw unsupported("window functions (OVER)", cur().line);
    return e;
  }
  if (is_reserved_word(tok.upper)) fail();
  if (tok.text[0] == '$') throw unsupported(tok.upper, line);
  if (at_name() && peek().op(".") && (peek(2).kind == Token::Kind::Word || peek(2).kind == Token::Kind::QuotedName) &&
      peek(3).op("(")) {
    throw unsupported("user-defined functions", line);
  }
  auto e = make(Expr::Kind::Column, line);
  e->name = dotted_name();
  return e;
}

// TRIM ( [ LEADING | TRAILING | BOTH ] [ characters FROM ] string ): LTRIM, RTRIM or TRIM of
// the string and the characters.
ExprP Parser::trim_call() {
  auto e = make(Expr::Kind::Function, cur().line);
  p_ += 2;
  e->text = accept("LEADING") ? "LTRIM" : accept("TRAILING") ? "RTRIM" : "TRIM";
  accept("BOTH");
  ExprP first = at("FROM") ? nullptr : expr();
  if (accept("FROM")) {
    e->args.push_back(expr());
    if (first) e->args.push_back(std::move(first));
  } else if (first) {
    e->args.push_back(std::move(first));
  } else {
    fail();
  }
  expect_op(")");
  return e;
}

ExprP Parser::case_expr() {
  auto e = make(Expr::Kind::Case, cur().line);
  ++p_;
  if (!at("WHEN")) {
    e->has_operand = true;
    e->args.push_back(expr());
  }
  if (!at("WHEN")) fail();
  while (accept("WHEN")) {
    e->args.push_back(expr());
    expect("THEN");
    e->args.push_back(expr());
  }
  if (accept("ELSE")) {
    e->has_else = true;
    e->args.push_back(expr());
  }
  expect("END");
  return e;
}

}  // namespace erpsim
