// Parsing of the primaries of expressions: literals, variables, columns, subqueries and
// expressions in parentheses, function calls, CAST/CONVERT and CASE.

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
