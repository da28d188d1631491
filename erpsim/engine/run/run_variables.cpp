// Variables and values outside a query: variables declared for the whole batch, DECLARE and
// SET, and the scalar expressions and conditions that control statements evaluate.

#include "engine/run/session.h"
#include "engine/run/session_internal.h"

namespace erpsim {

void SqlSession::declare_all(const std::vector<StmtP>& stmts, Frame& frame) {
  for (const auto& s : stmts) declare_in(s.get(), frame);
}

// Variables exist from the start of their batch, whichever branch declares them.
void SqlSession::declare_in(const Stmt* s, Frame& frame) {
  if (!s) return;
  switch (s->kind) {
    case Stmt::Kind::Declare:
      for (const auto& v : static_cast<const DeclareStmt&>(*s).vars) frame.vars[lower(v.name)] = Variable{v.type, {}};
      break;
    case Stmt::Kind::If:
      declare_in(static_cast<const IfStmt&>(*s).then_branch.get(), frame);
      declare_in(static_cast<const IfStmt&>(*s).else_branch.get(), frame);
      break;
    case Stmt::Kind::Block: declare_all(static_cast<const BlockStmt&>(*s).body, frame); break;
    case Stmt::Kind::While: declare_in(static_cast<const WhileStmt&>(*s).body.get(), frame); break;
    case Stmt::Kind::Try:
      declare_all(static_cast<const TryStmt&>(*s).try_body, frame);
      declare_all(static_cast<const TryStmt&>(*s).catch_body, frame);
      break;
    default: break;
  }
}

Value SqlSession::evaluate(const Expr& e, TypeInfo& type) {
  switch (e.kind) {
    case Expr::Kind::Variable:
      if (const Variable* v = variable(e.text)) {
        type = v->type;
        return v->value;
      }
      break;
    case Expr::Kind::Null:
      type = int_type();
      return {};
    default: break;
  }
  auto lock = enter_store(reading_if(reads_store(e)));
  Translator tr(*this);
  Typed t = tr.expr(e, nullptr);
  type = t.type;
  SqliteStmt st = prepare(store_.db.get(), "SELECT " + t.sql, tr.params);
  const int rc = sqlite3_step(st.get());
  if (rc == SQLITE_ROW) return column_value(st.get(), 0);
  throw last_error(store_.db.get());
}

bool SqlSession::condition(const Expr& e) {
  auto lock = enter_store(reading_if(reads_store(e)));
  Translator tr(*this);
  Typed t = tr.expr(e, nullptr);
  SqliteStmt st = prepare(store_.db.get(), "SELECT CASE WHEN " + t.sql + " THEN 1 ELSE 0 END", tr.params);
  const int rc = sqlite3_step(st.get());
  if (rc != SQLITE_ROW) throw last_error(store_.db.get());
  return sqlite3_column_int(st.get(), 0) != 0;
}

void SqlSession::assign(Frame& frame, const std::string& name, const Value& v, const TypeInfo& from) {
  auto it = frame.vars.find(lower(name));
  if (it == frame.vars.end()) throw SqlError(137, "Must declare the scalar variable \"" + name + "\".", 15, 2);
  ConversionOptions o;
  o.dateformat = options_.dateformat;
  o.implicit = true;
  it->second.value = convert_value(v, from, it->second.type, o);
}

void SqlSession::run_declare(const DeclareStmt& s, Frame& frame) {
  for (const auto& v : s.vars) {
    if (!v.init) continue;
    TypeInfo t;
    Value val = evaluate(*v.init, t);
    assign(frame, v.name, val, t);
  }
}

void SqlSession::run_set_var(const SetVarStmt& s, Frame& frame) {
  TypeInfo t;
  Value val = evaluate(*s.value, t);
  assign(frame, s.var, val, t);
  rowcount_ = 1;
}

}  // namespace erpsim
