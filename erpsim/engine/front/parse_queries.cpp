// Parsing of SELECT (with its FROM, joins and hints), INSERT, UPDATE and DELETE.

#include "engine/front/grammar.h"

namespace erpsim {

ExprP Parser::top() {
  if (!accept("TOP")) return nullptr;
  ExprP n;
  if (accept_op("(")) {
    n = expr();
    expect_op(")");
  } else {
    if (cur().kind != Token::Kind::Integer && cur().kind != Token::Kind::Variable) fail();
    n = primary();
  }
  if (at("PERCENT") || at("WITH")) throw unsupported("TOP " + cur().upper, cur().line);
  return n;
}

std::shared_ptr<Select> Parser::select() {
  Depth depth(*this);
  depth.deeper();
  auto s = std::make_shared<Select>();
  s->line = cur().line;
  expect("SELECT");
  if (accept("DISTINCT"))
    s->distinct = true;
  else
    accept("ALL");
  s->top = top();
  do s->items.push_back(select_item());
  while (accept_op(","));
  if (at("INTO")) throw unsupported("SELECT INTO", cur().line);
  if (accept("FROM")) s->from = table_refs();
  if (accept("WHERE")) s->where = expr();
  if (at("GROUP")) {
    ++p_;
    expect("BY");
    do s->group_by.push_back(expr());
    while (accept_op(","));
  }
  if (accept("HAVING")) s->having = expr();
  if (at("ORDER")) {
    ++p_;
    expect("BY");
    do {
      OrderItem o;
      o.expr = expr();
      if (accept("DESC"))
        o.desc = true;
      else
        accept("ASC");
      s->order_by.push_back(std::move(o));
    } while (accept_op(","));
    if (at("OFFSET")) throw unsupported("OFFSET ... FETCH", cur().line);
  }
  if (at("FOR")) {
    ++p_;
    if (!accept("XML")) throw unsupported("FOR " + cur().text, cur().line);
    if (!accept("PATH")) throw unsupported("FOR XML " + cur().text, cur().line);
    expect_op("(");
    if (cur().kind != Token::Kind::String && cur().kind != Token::Kind::NString) fail();
    s->xml_row = cur().text;
    ++p_;
    expect_op(")");
    if (at_op(",")) throw unsupported("FOR XML PATH options", cur().line);
    s->for_xml = true;
  }
  if (at("UNION") || at("EXCEPT") || at("INTERSECT")) throw unsupported(cur().upper, cur().line);
  if (at("OPTION")) throw unsupported("query hints (OPTION)", cur().line);
  return s;
}

SelectItem Parser::select_item() {
  SelectItem it;
  if (accept_op("*")) {
    it.star = true;
    return it;
  }
  if (at_name() && peek().op(".") && peek(2).op("*")) {
    it.star = true;
    it.star_source = cur().text;
    p_ += 3;
    return it;
  }
  if (cur().kind == Token::Kind::Variable && !cur().text.starts_with("@@")) {
    for (const char* o : {"=", "+=", "-="}) {
      if (peek().op(o)) {
        if (std::string(o) != "=") throw unsupported("compound assignment in SELECT", cur().line);
        it.assign_to = cur().text;
        p_ += 2;
        it.expr = expr();
        return it;
      }
    }
  }
  if ((at_name() || cur().kind == Token::Kind::String) && peek().op("=")) {
    it.alias = cur().text;
    p_ += 2;
    it.expr = expr();
    return it;
  }
  it.expr = expr();
  if (accept("AS")) {
    if (cur().kind == Token::Kind::String || cur().kind == Token::Kind::NString || at_name())
      it.alias = t_[p_++].text;
    else
      fail();
  } else if (cur().kind == Token::Kind::String || (at_alias() && !at("FROM"))) {
    it.alias = t_[p_++].text;
  }
  return it;
}

std::vector<TableRef> Parser::table_refs() {
  std::vector<TableRef> refs;
  refs.push_back(table_source(TableRef::Join::First));
  for (;;) {
    if (accept_op(",")) {
      refs.push_back(table_source(TableRef::Join::Cross));
      continue;
    }
    TableRef::Join j;
    if (at("JOIN") || at("INNER")) {
      accept("INNER");
      j = TableRef::Join::Inner;
    } else if (at("LEFT")) {
      ++p_;
      accept("OUTER");
      j = TableRef::Join::Left;
    } else if (at("RIGHT")) {
      ++p_;
      accept("OUTER");
      j = TableRef::Join::Right;
    } else if (at("FULL")) {
      ++p_;
      accept("OUTER");
      j = TableRef::Join::Full;
    } else if (at("CROSS")) {
      ++p_;
      if (at("APPLY")) throw unsupported("CROSS APPLY", cur().line);
      j = TableRef::Join::Cross;
    } else if (at("OUTER") && peek().is("APPLY")) {
      throw unsupported("OUTER APPLY", cur().line);
    } else {
      break;
    }
    if (at("HASH") || at("LOOP") || at("MERGE")) throw unsupported("join hints", cur().line);
    expect("JOIN");
    TableRef r = table_source(j);
    if (j != TableRef::Join::Cross) {
      expect("ON");
      r.on = expr();
    }
    refs.push_back(std::move(r));
  }
  return refs;
}

TableRef Parser::table_source(TableRef::Join j) {
  TableRef r;
  r.join = j;
  r.line = cur().line;
  if (accept_op("(")) {
    if (at("VALUES")) throw unsupported("VALUES as a table", cur().line);
    if (!at("SELECT")) fail();
    r.derived = select();
    expect_op(")");
    accept("AS");
    r.alias = name_part();
    return r;
  }
  if (cur().kind == Token::Kind::Variable) throw unsupported("table variables", cur().line);
  r.name = dotted_name();
  // (NOLOCK): a table hint without WITH, which SQL Server still takes after a table in FROM.
  if (at_op("(") && peek().kind == Token::Kind::Word && peek(2).op(")")) p_ += 3;
  if (at_op("(")) throw unsupported("table-valued functions", cur().line);
  if (accept("AS"))
    r.alias = name_part();
  else if (at_alias())
    r.alias = name_part();
  table_hints();
  for (const char* clause : {"PIVOT", "UNPIVOT", "TABLESAMPLE"})
    if (at(clause)) throw unsupported(clause, cur().line);
  return r;
}

void Parser::table_hints() {
  if (at("WITH") && peek().op("(")) {
    ++p_;
    skip_parenthesised();
  }
}

StmtP Parser::insert() {
  ++p_;
  auto in = std::make_unique<InsertStmt>();
  if (at("TOP")) throw unsupported("INSERT TOP", cur().line);
  accept("INTO");
  in->table = dotted_name();
  table_hints();
  if (at_op("(") && !peek().is("SELECT")) {
    ++p_;
    do in->columns.push_back(name_part());
    while (accept_op(","));
    expect_op(")");
  }
  if (at("OUTPUT")) throw unsupported("OUTPUT clause", cur().line);
  if (accept("VALUES")) {
    do {
      expect_op("(");
      std::vector<ExprP> row;
      do row.push_back(at("DEFAULT") ? (++p_, nullptr) : expr());
      while (accept_op(","));
      expect_op(")");
      in->values.push_back(std::move(row));
    } while (accept_op(","));
  } else if (at("SELECT")) {
    in->select = select();
  } else if (at_op("(") && peek().is("SELECT")) {
    ++p_;
    in->select = select();
    expect_op(")");
  } else if (at("DEFAULT")) {
    ++p_;
    expect("VALUES");
    in->default_values = true;
  } else if (at("EXEC") || at("EXECUTE")) {
    throw unsupported("INSERT ... EXEC", cur().line);
  } else {
    fail();
  }
  return in;
}

StmtP Parser::update() {
  ++p_;
  auto u = std::make_unique<UpdateStmt>();
  u->top = top();
  u->target = dotted_name();
  table_hints();
  expect("SET");
  do {
    Assignment a;
    if (cur().kind == Token::Kind::Variable) throw unsupported("assigning variables in UPDATE", cur().line);
    a.column = dotted_name();
    if (!accept_op("=")) {
      if (at_op("+=") || at_op("-=")) throw unsupported("compound assignment in UPDATE", cur().line);
      fail();
    }
    a.value = expr();
    u->sets.push_back(std::move(a));
  } while (accept_op(","));
  if (at("OUTPUT")) throw unsupported("OUTPUT clause", cur().line);
  if (accept("FROM")) u->from = table_refs();
  if (accept("WHERE")) {
    if (at("CURRENT")) throw unsupported("CURSOR", cur().line);
    u->where = expr();
  }
  return u;
}

StmtP Parser::del() {
  ++p_;
  auto d = std::make_unique<DeleteStmt>();
  d->top = top();
  accept("FROM");
  d->target = dotted_name();
  table_hints();
  if (at("OUTPUT")) throw unsupported("OUTPUT clause", cur().line);
  if (accept("FROM")) d->from = table_refs();
  if (accept("WHERE")) {
    if (at("CURRENT")) throw unsupported("CURSOR", cur().line);
    d->where = expr();
  }
  return d;
}

}  // namespace erpsim
