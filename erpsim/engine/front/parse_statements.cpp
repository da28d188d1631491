// Parsing of statements: the statement a word starts, EXEC, DECLARE, SET and DROP. Control
// flow is in parse_control_flow.cpp.

#include "engine/front/grammar.h"

#include <set>

namespace erpsim {

namespace {

// Statements and features outside the subset, refused by name.
const std::set<std::string, std::less<>> kUnsupportedStatements = {
    "MERGE", "WITH", "OPEN", "FETCH", "CLOSE", "DEALLOCATE", "GRANT",
    "DENY", "REVOKE", "BACKUP", "RESTORE", "BULK", "DBCC", "KILL", "WAITFOR", "READTEXT", "WRITETEXT",
    "UPDATETEXT", "SHUTDOWN", "CHECKPOINT", "RECONFIGURE", "ENABLE", "DISABLE", "REVERT", "SETUSER"};

const std::set<std::string, std::less<>> kSetOptions = {
    "NOCOUNT", "ANSI_NULLS", "ANSI_NULL_DFLT_ON", "ANSI_NULL_DFLT_OFF", "ANSI_PADDING", "ANSI_WARNINGS",
    "QUOTED_IDENTIFIER", "CURSOR_CLOSE_ON_COMMIT", "CONCAT_NULL_YIELDS_NULL", "IMPLICIT_TRANSACTIONS",
    "XACT_ABORT", "ARITHABORT", "ARITHIGNORE", "NUMERIC_ROUNDABORT", "ANSI_DEFAULTS", "DATEFORMAT",
    "DATEFIRST", "LOCK_TIMEOUT", "TEXTSIZE", "LANGUAGE", "DEADLOCK_PRIORITY", "NOEXEC", "FMTONLY"};

}  // namespace

std::vector<StmtP> Parser::statements_until_end() {
  std::vector<StmtP> out;
  bool terminated = true;
  while (cur().kind != Token::Kind::End) {
    if (cur().op(";")) {
      ++p_;
      terminated = true;
      continue;
    }
    check_throw_follows(terminated);
    out.push_back(statement(out.empty()));
    terminated = out.back()->kind == Stmt::Kind::Label;
  }
  return out;
}

// SQL Server reads THROW as a statement only where one must start: after a ";", at the start
// of a block or batch, or as the body of IF, ELSE and WHILE.
void Parser::check_throw_follows(bool terminated) const {
  if (terminated || !cur().is("THROW")) return;
  SqlError e = syntax_error_near(cur().text);
  e.line = cur().line;
  throw e;
}

StmtP Parser::statement(bool first_in_batch) {
  Depth depth(*this);
  depth.deeper();
  const Token& tok = cur();
  const int line = tok.line;
  StmtP s;
  if (at_label()) {
    auto l = std::make_unique<LabelStmt>();
    l->label = lower(tok.text);
    p_ += 2;
    s = std::move(l);
  } else if (tok.kind != Token::Kind::Word) {
    if (!tok.op("(") || !peek().is("SELECT")) fail();
    s = parenthesised_select();
  } else if (kUnsupportedStatements.count(tok.upper)) {
    throw unsupported(tok.upper, line);
  } else if (tok.upper == "SELECT") {
    auto sel = std::make_unique<SelectStmt>();
    sel->select = select();
    s = std::move(sel);
  } else if (tok.upper == "INSERT") {
    s = insert();
  } else if (tok.upper == "UPDATE") {
    s = update();
  } else if (tok.upper == "DELETE") {
    s = del();
  } else if (tok.upper == "CREATE" || tok.upper == "ALTER") {
    s = create_or_alter(first_in_batch);
  } else if (tok.upper == "DROP") {
    s = drop();
  } else if (tok.upper == "TRUNCATE") {
    ++p_;
    expect("TABLE");
    auto tr = std::make_unique<TruncateStmt>();
    tr->table = dotted_name();
    s = std::move(tr);
  } else if (tok.upper == "DECLARE") {
    s = declare();
  } else if (tok.upper == "SET") {
    s = set();
  } else if (tok.upper == "USE") {
    ++p_;
    auto u = std::make_unique<UseStmt>();
    u->database = name_part();
    s = std::move(u);
  } else if (tok.upper == "EXEC" || tok.upper == "EXECUTE") {
    s = exec();
  } else if (!(s = flow_statement())) {
    // SQL Server calls a procedure named first in a batch without EXEC.
    if (first_in_batch && !is_reserved_word(tok.upper)) throw unsupported("a procedure call without EXEC", line);
    fail();
  }
  s->line = line;
  return s;
}

// ( SELECT ... ) as a statement.
StmtP Parser::parenthesised_select() {
  ++p_;
  auto sel = std::make_unique<SelectStmt>();
  sel->select = select();
  expect_op(")");
  if (at("UNION") || at("EXCEPT") || at("INTERSECT")) throw unsupported(cur().upper, cur().line);
  return sel;
}

std::unique_ptr<ExecStmt> Parser::exec() {
  ++p_;
  auto e = std::make_unique<ExecStmt>();
  if (at_op("(")) throw unsupported("EXEC of a string (dynamic SQL)", cur().line);
  if (at("AS")) throw unsupported("EXECUTE AS", cur().line);
  if (cur().kind == Token::Kind::Variable && peek().op("=")) {
    e->return_var = cur().text;
    p_ += 2;
  } else if (cur().kind == Token::Kind::Variable) {
    throw unsupported("EXEC of a procedure name held in a variable", cur().line);
  }
  // ..sp_executesql and .sys.sp_executesql name the current database.
  e->proc = accept_op(".") ? Name{""} : Name{};
  if (!e->proc.empty() && at_op(".")) {
    ++p_;
    e->proc.push_back("");
  }
  for (const std::string& part : dotted_name()) e->proc.push_back(part);
  if (!exec_arg_start()) return e;
  do {
    ExecArg a;
    if (cur().kind == Token::Kind::Variable && peek().op("=")) {
      a.name = cur().text;
      p_ += 2;
    }
    if (accept("DEFAULT")) {
    } else if (cur().kind == Token::Kind::Word && !is_reserved_word(cur().upper) && !peek().op(".")) {
      // A bare word passes its text, as SQL Server takes it.
      auto lit = std::make_unique<Expr>();
      lit->kind = Expr::Kind::String;
      lit->text = cur().text;
      lit->line = cur().line;
      ++p_;
      a.value = std::move(lit);
    } else {
      a.value = exec_value();
    }
    if (accept("OUTPUT") || accept("OUT")) a.output = true;
    e->args.push_back(std::move(a));
  } while (accept_op(","));
  return e;
}

bool Parser::exec_arg_start() const {
  const Token& n = cur();
  switch (n.kind) {
    case Token::Kind::Variable:
    case Token::Kind::Integer:
    case Token::Kind::Decimal:
    case Token::Kind::Float:
    case Token::Kind::Money:
    case Token::Kind::String:
    case Token::Kind::NString:
    case Token::Kind::Binary:
      return true;
    case Token::Kind::Op:
      return n.text == "-" || n.text == "+";
    case Token::Kind::Word:
      return (n.upper == "DEFAULT" || n.upper == "NULL") && !peek().op(":");
    default:
      return false;
  }
}

ExprP Parser::exec_value() {
  if (at_op("-") || at_op("+")) {
    const bool neg = at_op("-");
    ++p_;
    ExprP v = primary();
    if (!neg) return v;
    auto u = std::make_unique<Expr>();
    u->kind = Expr::Kind::Unary;
    u->text = "-";
    u->line = v->line;
    u->args.push_back(std::move(v));
    return u;
  }
  const Token& n = cur();
  if (n.kind == Token::Kind::Variable || n.kind == Token::Kind::Integer || n.kind == Token::Kind::Decimal ||
      n.kind == Token::Kind::Float || n.kind == Token::Kind::String || n.kind == Token::Kind::NString ||
      n.kind == Token::Kind::Binary || n.is("NULL"))
    return primary();
  fail();
}

StmtP Parser::declare() {
  ++p_;
  auto d = std::make_unique<DeclareStmt>();
  do {
    if (cur().kind != Token::Kind::Variable) {
      if (peek().is("CURSOR") || peek().is("INSENSITIVE") || peek().is("SCROLL")) throw unsupported("CURSOR", cur().line);
      fail();
    }
    DeclareStmt::Var v;
    v.name = cur().text;
    ++p_;
    accept("AS");
    if (at("TABLE")) throw unsupported("table variables", cur().line);
    if (at("CURSOR")) throw unsupported("CURSOR", cur().line);
    v.type = type(false);
    if (accept_op("=")) v.init = expr();
    d->vars.push_back(std::move(v));
  } while (accept_op(","));
  return d;
}

StmtP Parser::set() {
  ++p_;
  if (cur().kind == Token::Kind::Variable) {
    auto s = std::make_unique<SetVarStmt>();
    s->var = cur().text;
    ++p_;
    if (at_op("+=") || at_op("-=") || at_op("*=") || at_op("/="))
      throw unsupported("compound assignment " + cur().text, cur().line);
    expect_op("=");
    s->op = "=";
    s->value = expr();
    return s;
  }
  auto s = std::make_unique<SetOptionStmt>();
  if (at("TRANSACTION")) return isolation_level(std::move(s));
  if (at("ROWCOUNT") || at("IDENTITY_INSERT") || at("STATISTICS") || at("SHOWPLAN_ALL"))
    throw unsupported("SET " + cur().upper, cur().line);
  if (cur().kind != Token::Kind::Word) fail();
  if (!kSetOptions.count(cur().upper)) throw unsupported("SET " + cur().upper, cur().line);
  s->options.push_back(cur().upper);
  ++p_;
  while (accept_op(",")) {
    if (cur().kind != Token::Kind::Word || !kSetOptions.count(cur().upper)) fail();
    s->options.push_back(cur().upper);
    ++p_;
  }
  if (at_op("-") && peek().kind == Token::Kind::Integer) {
    s->value = "-" + peek().text;
    p_ += 2;
  } else if (cur().kind == Token::Kind::Word || cur().kind == Token::Kind::Integer ||
             cur().kind == Token::Kind::String || cur().kind == Token::Kind::NString ||
             cur().kind == Token::Kind::QuotedName || cur().kind == Token::Kind::Variable) {
    s->value = cur().kind == Token::Kind::Word ? cur().upper : cur().text;
    ++p_;
  } else {
    fail();
  }
  return s;
}

StmtP Parser::drop() {
  ++p_;
  auto d = std::make_unique<DropObjectStmt>();
  if (accept("TABLE"))
    d->what = "TABLE";
  else if (accept("VIEW"))
    d->what = "VIEW";
  else if (accept("PROC") || accept("PROCEDURE"))
    d->what = "PROCEDURE";
  else if (accept("DATABASE")) {
    auto db = std::make_unique<DatabaseStmt>(Stmt::Kind::DropDatabase);
    if (at("IF") && peek().is("EXISTS")) {
      p_ += 2;
      db->if_exists = true;
    }
    db->database = name_part();
    return db;
  } else if (accept("INDEX")) {
    // DROP INDEX [IF EXISTS] ix ON t, or DROP INDEX t.ix: the table's name, then the index's.
    d->what = "INDEX";
    if (at("IF") && peek().is("EXISTS")) {
      p_ += 2;
      d->if_exists = true;
    }
    Name n = dotted_name();
    if (accept("ON")) {
      Name table = dotted_name();
      table.push_back(n.back());
      n = std::move(table);
    }
    if (n.size() < 2) fail();
    d->names.push_back(std::move(n));
    return d;
  } else
    throw unsupported("DROP " + cur().text, cur().line);
  if (at("IF") && peek().is("EXISTS")) {
    p_ += 2;
    d->if_exists = true;
  }
  do d->names.push_back(dotted_name());
  while (accept_op(","));
  return d;
}

// SET TRANSACTION ISOLATION LEVEL, as client libraries send it when they connect.
StmtP Parser::isolation_level(std::unique_ptr<SetOptionStmt> s) {
  ++p_;
  expect("ISOLATION");
  expect("LEVEL");
  std::string level;
  if (accept("READ")) {
    level = "READ ";
    if (!at("COMMITTED") && !at("UNCOMMITTED")) fail();
  } else if (accept("REPEATABLE")) {
    level = "REPEATABLE ";
    if (!at("READ")) fail();
  } else if (!at("SNAPSHOT") && !at("SERIALIZABLE")) {
    fail();
  }
  s->options.push_back("TRANSACTION ISOLATION LEVEL");
  s->value = level + cur().upper;
  ++p_;
  return s;
}

}  // namespace erpsim
