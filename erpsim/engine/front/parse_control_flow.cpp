// Parsing of control flow: IF, WHILE, blocks, TRY/CATCH, transactions, GOTO, RETURN, PRINT,
// RAISERROR and THROW.

#include "engine/front/grammar.h"

namespace erpsim {

StmtP Parser::flow_statement() {
  const Token& tok = cur();
  if (tok.upper == "IF") return if_statement();
  if (tok.upper == "WHILE") return while_statement();
  if (tok.upper == "BEGIN" && (peek().is("TRAN") || peek().is("TRANSACTION"))) return transaction(TransactionStmt::Op::Begin);
  if (tok.upper == "COMMIT" || tok.upper == "ROLLBACK")
    return transaction(tok.upper == "COMMIT" ? TransactionStmt::Op::Commit : TransactionStmt::Op::Rollback);
  if (tok.upper == "SAVE" && (peek().is("TRAN") || peek().is("TRANSACTION"))) {
    StmtP s = transaction(TransactionStmt::Op::Save);
    if (static_cast<const TransactionStmt&>(*s).name.empty()) fail();
    return s;
  }
  if (tok.upper == "BEGIN") return begin();
  if (tok.upper == "BREAK" || tok.upper == "CONTINUE") {
    ++p_;
    return std::make_unique<Stmt>(tok.upper == "BREAK" ? Stmt::Kind::Break : Stmt::Kind::Continue);
  }
  if (tok.upper == "GOTO") {
    ++p_;
    auto g = std::make_unique<GotoStmt>();
    g->label = lower(name_part());
    return g;
  }
  if (tok.upper == "RETURN") return return_statement();
  if (tok.upper == "PRINT") {
    ++p_;
    auto pr = std::make_unique<PrintStmt>();
    pr->value = expr();
    return pr;
  }
  if (tok.upper == "RAISERROR") return raiserror();
  if (tok.upper == "THROW") return throw_statement();
  return nullptr;
}

StmtP Parser::if_statement() {
  ++p_;
  auto i = std::make_unique<IfStmt>();
  i->cond = expr();
  i->then_branch = body_statement();
  if (accept("ELSE")) i->else_branch = body_statement();
  return i;
}

StmtP Parser::while_statement() {
  ++p_;
  auto w = std::make_unique<WhileStmt>();
  w->cond = expr();
  w->body = body_statement();
  return w;
}

// RETURN takes a value only where one plainly starts; a word after it is the next statement.
StmtP Parser::return_statement() {
  ++p_;
  auto r = std::make_unique<ReturnStmt>();
  const Token& n = cur();
  if (n.kind == Token::Kind::Integer || n.kind == Token::Kind::Variable || n.op("(") || n.op("-") ||
      (n.kind == Token::Kind::Word && peek().op("(") && is_known_function(n.upper)))
    r->value = expr();
  return r;
}

StmtP Parser::raiserror() {
  ++p_;
  auto r = std::make_unique<RaiserrorStmt>();
  expect_op("(");
  r->args.push_back(expr());
  while (accept_op(",")) r->args.push_back(expr());
  expect_op(")");
  if (r->args.size() < 3) fail();
  if (accept("WITH")) {
    do {
      if (!(accept("NOWAIT") || accept("LOG") || accept("SETERROR"))) fail();
    } while (accept_op(","));
  }
  return r;
}

// THROW alone rethrows; otherwise it takes number, message and state.
StmtP Parser::throw_statement() {
  ++p_;
  auto th = std::make_unique<ThrowStmt>();
  if (cur().kind == Token::Kind::Integer || cur().kind == Token::Kind::Variable) {
    th->args.push_back(expr());
    expect_op(",");
    th->args.push_back(expr());
    expect_op(",");
    th->args.push_back(expr());
  }
  return th;
}

StmtP Parser::body_statement() {
  while (accept_op(";")) {
  }
  if (cur().kind == Token::Kind::End || at("END") || at("ELSE")) fail();
  return statement(false);
}

StmtP Parser::begin() {
  ++p_;
  if (at("DISTRIBUTED")) throw unsupported("BEGIN DISTRIBUTED TRANSACTION", cur().line);
  if (accept("TRY")) {
    auto tr = std::make_unique<TryStmt>();
    tr->try_body = block_until_end();
    expect("END");
    expect("TRY");
    while (accept_op(";")) {
    }
    expect("BEGIN");
    expect("CATCH");
    tr->catch_body = block_until_end();
    expect("END");
    expect("CATCH");
    return tr;
  }
  auto b = std::make_unique<BlockStmt>();
  b->body = block_until_end();
  expect("END");
  return b;
}

// At BEGIN, COMMIT or ROLLBACK: TRAN[SACTION] or WORK, then an optional name. A word that may
// start a statement is the next statement, not a name.
StmtP Parser::transaction(TransactionStmt::Op op) {
  ++p_;
  auto t = std::make_unique<TransactionStmt>();
  t->op = op;
  const bool tran = accept("TRAN") || accept("TRANSACTION");
  if (!tran && op != TransactionStmt::Op::Begin) accept("WORK");
  if (tran && (cur().kind == Token::Kind::Variable ||
               (cur().kind == Token::Kind::Word && !is_reserved_word(cur().upper) && !peek().op("=") && !peek().op(":")))) {
    t->name = cur().text;
    if (cur().kind == Token::Kind::Word && t->name.size() > kMaxTransactionName) {
      SqlError e(103, "The identifier that starts with '" + t->name.substr(0, kMaxTransactionName) +
                          "' is too long. Maximum length is " + std::to_string(kMaxTransactionName) + ".",
                 15);
      e.compile_time = true;
      e.line = cur().line;
      throw e;
    }
    ++p_;
  }
  if (op == TransactionStmt::Op::Begin && at("WITH")) throw unsupported("BEGIN TRANSACTION WITH MARK", cur().line);
  return t;
}

std::vector<StmtP> Parser::block_until_end() {
  std::vector<StmtP> out;
  bool terminated = true;
  while (!at("END")) {
    if (cur().kind == Token::Kind::End) fail();
    if (accept_op(";")) {
      terminated = true;
      continue;
    }
    check_throw_follows(terminated);
    out.push_back(statement(false));
    terminated = out.back()->kind == Stmt::Kind::Label;
  }
  return out;
}

}  // namespace erpsim
