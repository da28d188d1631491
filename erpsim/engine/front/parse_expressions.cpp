// Parsing of expressions, by precedence: OR, AND, NOT, predicates, + -, * / %, unary; the
// primaries are parse_primaries.cpp's.

#include "engine/front/grammar.h"

namespace erpsim {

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

}  // namespace erpsim
