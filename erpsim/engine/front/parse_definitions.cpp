// Parsing of CREATE/ALTER statements: tables, views, procedures, databases and indexes.

#include "engine/front/grammar.h"

namespace erpsim {

namespace {

SqlError not_first_in_batch(bool view, int line) {
  SqlError e(111, std::string("'CREATE/ALTER ") + (view ? "VIEW" : "PROCEDURE") + "' must be the first statement in a query batch.");
  e.compile_time = true;
  e.line = line;
  return e;
}

}  // namespace

StmtP Parser::create_or_alter(bool first_in_batch) {
  const bool alter = at("ALTER");
  const int line = cur().line;
  ++p_;
  bool or_alter = false;
  if (!alter && at("OR") && peek().is("ALTER")) {
    p_ += 2;
    or_alter = true;
  }
  if (at("TABLE")) {
    ++p_;
    if (alter) return alter_table();
    return create_table();
  }
  if (!alter && !or_alter && accept("DATABASE")) return create_database(line);
  if (at("VIEW") || at("PROC") || at("PROCEDURE")) {
    const bool view = at("VIEW");
    if (!first_in_batch) throw not_first_in_batch(view, line);
    if (alter && view) throw unsupported("ALTER VIEW", line);
    ++p_;
    return view ? create_view(or_alter) : create_proc(or_alter, alter);
  }
  if (!alter && (at("INDEX") || at("UNIQUE") || at("CLUSTERED") || at("NONCLUSTERED"))) return create_index();
  throw unsupported(std::string(alter ? "ALTER " : "CREATE ") + cur().text, line);
}

StmtP Parser::create_database(int line) {
  auto d = std::make_unique<DatabaseStmt>(Stmt::Kind::CreateDatabase);
  d->database = name_part();
  if (accept("COLLATE") && lower(name_part()) != "czech_ci_as")
    throw unsupported("a database collation other than Czech_CI_AS", line);
  return d;
}

StmtP Parser::create_view(bool or_alter) {
  auto v = std::make_unique<CreateViewStmt>();
  v->or_alter = or_alter;
  v->view = dotted_name();
  if (accept_op("(")) {
    do v->column_names.push_back(name_part());
    while (accept_op(","));
    expect_op(")");
  }
  if (accept("WITH")) throw unsupported("view options (WITH)", cur().line);
  expect("AS");
  if (!at("SELECT")) fail();
  v->select = select();
  while (accept_op(";")) {
  }
  if (cur().kind != Token::Kind::End) fail();
  return v;
}

// Indexes are accepted and kept by SQLite only as an optimisation: nothing to create.
StmtP Parser::create_index() {
  // A unique index fails a duplicate with an error of its own (2601), which erpsim does not give.
  if (at("UNIQUE")) throw unsupported("CREATE UNIQUE INDEX (a UNIQUE constraint instead)", cur().line);
  while (accept("CLUSTERED") || accept("NONCLUSTERED")) {
  }
  expect("INDEX");
  auto ix = std::make_unique<CreateIndexStmt>();
  ix->name = name_part();
  expect("ON");
  ix->table = dotted_name();
  expect_op("(");
  do {
    OrderItem column;
    column.expr = make(Expr::Kind::Column, cur().line);
    column.expr->name = {name_part()};
    column.desc = accept("DESC");
    if (!column.desc) accept("ASC");
    ix->columns.push_back(std::move(column));
  } while (accept_op(","));
  expect_op(")");
  if (accept("INCLUDE")) skip_parenthesised();
  if (accept("WHERE")) expr();
  if (accept("WITH")) skip_parenthesised();
  if (accept("ON")) name_part();
  return ix;
}

void Parser::skip_parenthesised() {
  expect_op("(");
  int depth = 1;
  while (depth > 0) {
    if (cur().kind == Token::Kind::End) fail();
    if (at_op("(")) ++depth;
    if (at_op(")")) --depth;
    ++p_;
  }
}

StmtP Parser::create_proc(bool or_alter, bool alter) {
  auto pr = std::make_unique<CreateProcStmt>();
  pr->or_alter = or_alter;
  pr->alter = alter;
  pr->proc = dotted_name();
  const bool parens = accept_op("(");
  if (cur().kind == Token::Kind::Variable) pr->params = parameter_definitions();
  if (parens) expect_op(")");
  if (accept("WITH")) {
    do {
      if (!(accept("RECOMPILE") || accept("ENCRYPTION"))) throw unsupported("procedure option " + cur().text, cur().line);
    } while (accept_op(","));
  }
  expect("AS");
  pr->body = std::make_shared<Program>();
  pr->body->statements = statements_until_end();
  return pr;
}

std::vector<ProcParam> Parser::parameter_definitions() {
  std::vector<ProcParam> params;
  do {
    if (cur().kind != Token::Kind::Variable) fail();
    ProcParam prm;
    prm.name = cur().text;
    ++p_;
    accept("AS");
    prm.type = type(false);
    if (accept_op("=")) prm.default_value = exec_value_or_word();
    if (accept("OUTPUT") || accept("OUT")) prm.output = true;
    if (accept("READONLY")) throw unsupported("READONLY parameters", cur().line);
    params.push_back(std::move(prm));
  } while (accept_op(","));
  return params;
}

ExprP Parser::exec_value_or_word() {
  if (cur().kind == Token::Kind::Word && !is_reserved_word(cur().upper) && !at("NULL")) {
    auto lit = std::make_unique<Expr>();
    lit->kind = Expr::Kind::String;
    lit->text = cur().text;
    lit->line = cur().line;
    ++p_;
    return lit;
  }
  return exec_value();
}

StmtP Parser::create_table() {
  auto ct = std::make_unique<CreateTableStmt>();
  ct->table = dotted_name();
  expect_op("(");
  do {
    if (at("CONSTRAINT") || at("PRIMARY") || at("UNIQUE") || at("FOREIGN") || at("CHECK")) {
      table_constraint(*ct);
    } else {
      ct->columns.push_back(column_def());
    }
  } while (accept_op(","));
  expect_op(")");
  if (accept("ON")) name_part();
  return ct;
}

void Parser::table_constraint(CreateTableStmt& ct) {
  std::string cname;
  if (accept("CONSTRAINT")) cname = name_part();
  if (accept("PRIMARY")) {
    expect("KEY");
    accept("CLUSTERED") || accept("NONCLUSTERED");
    ct.primary_key = column_list();
    ct.primary_key_name = cname;
  } else if (accept("UNIQUE")) {
    accept("CLUSTERED") || accept("NONCLUSTERED");
    ct.uniques.push_back(column_list());
  } else if (accept("FOREIGN")) {
    expect("KEY");
    column_list();
    expect("REFERENCES");
    dotted_name();
    if (at_op("(")) column_list();
  } else {
    throw unsupported("CHECK constraints", cur().line);
  }
}

std::vector<std::string> Parser::column_list() {
  std::vector<std::string> cols;
  expect_op("(");
  do {
    cols.push_back(name_part());
    accept("ASC") || accept("DESC");
  } while (accept_op(","));
  expect_op(")");
  return cols;
}

ColumnDef Parser::column_def() {
  ColumnDef c;
  c.name = name_part();
  if (at("AS")) throw unsupported("computed columns", cur().line);
  c.type = type(false);
  for (;;) {
    if (accept("IDENTITY")) {
      c.identity = true;
      c.nullable = false;
      if (accept_op("(")) {
        const std::string seed = signed_integer();
        if (seed.size() > 18) fail();
        c.identity_seed = std::stoll(seed);
        expect_op(",");
        const int line = cur().line;
        if (signed_integer() != "1") throw unsupported("IDENTITY increments other than 1", line);
        expect_op(")");
      }
    } else if (accept("NOT")) {
      expect("NULL");
      c.nullable = false;
      c.nullable_given = true;
    } else if (accept("NULL")) {
      c.nullable = true;
      c.nullable_given = true;
    } else if (accept("CONSTRAINT")) {
      name_part();
    } else if (accept("DEFAULT")) {
      c.default_value = additive();
    } else if (accept("PRIMARY")) {
      expect("KEY");
      accept("CLUSTERED") || accept("NONCLUSTERED");
      c.primary_key = true;
      c.nullable = false;
    } else if (accept("UNIQUE")) {
      accept("CLUSTERED") || accept("NONCLUSTERED");
      c.unique = true;
    } else if (accept("COLLATE")) {
      name_part();
    } else if (accept("REFERENCES")) {
      dotted_name();
      if (at_op("(")) column_list();
    } else if (at("CHECK")) {
      throw unsupported("CHECK constraints", cur().line);
    } else {
      break;
    }
  }
  return c;
}

std::string Parser::signed_integer() {
  std::string sign;
  if (accept_op("-")) sign = "-";
  if (cur().kind != Token::Kind::Integer) fail();
  return sign + t_[p_++].text;
}

StmtP Parser::alter_table() {
  auto a = std::make_unique<AlterTableAddStmt>();
  a->table = dotted_name();
  if (!accept("ADD")) throw unsupported("ALTER TABLE " + cur().text, cur().line);
  do {
    if (at("CONSTRAINT") || at("PRIMARY") || at("UNIQUE") || at("FOREIGN") || at("CHECK"))
      throw unsupported("ALTER TABLE ADD CONSTRAINT", cur().line);
    a->columns.push_back(column_def());
  } while (accept_op(","));
  return a;
}

}  // namespace erpsim
