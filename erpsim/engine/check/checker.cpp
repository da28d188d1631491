// Compile-time checks of a parsed batch: variables, labels and GOTO, RETURN.

#include "engine/check/checker.h"

#include <algorithm>
#include <map>

namespace erpsim {

namespace {

SqlError compile_error(int number, const std::string& text, int severity, int state, int line) {
  SqlError e(number, text, severity, state);
  e.compile_time = true;
  e.line = line;
  return e;
}

// The TRY and CATCH blocks around a statement, outermost first, each by a number of its own.
using BlockPath = std::vector<int>;

// Whether code at `from` may jump to a label at `to`: out of blocks, never into one.
bool may_jump(const BlockPath& from, const BlockPath& to) {
  return to.size() <= from.size() && std::equal(to.begin(), to.end(), from.begin());
}

class Checker {
 public:
  Checker(std::set<std::string> declared, CodeUnit unit) : declared_(std::move(declared)), unit_(unit) {}

  void stmts(const std::vector<StmtP>& list) {
    for (const auto& s : list) stmt(*s);
  }

  void labels_done() {
    for (const Goto& g : gotos_) {
      const auto label = labels_.find(g.label);
      if (label == labels_.end())
        throw compile_error(133, "A GOTO statement references the label '" + g.label + "' but the label has not been declared.", 16, 1, g.line);
      if (!may_jump(g.blocks, label->second))
        throw compile_error(1026, "GOTO cannot be used to jump into a TRY or CATCH scope.", 16, 1, g.line);
    }
  }

 private:
  struct Goto {
    std::string label;
    int line;
    BlockPath blocks;
  };
  std::set<std::string> declared_;  // lower-case variable names
  CodeUnit unit_;
  std::map<std::string, BlockPath> labels_;
  std::vector<Goto> gotos_;
  BlockPath blocks_;  // around the statement being checked
  int blocks_seen_ = 0;

  void block(const std::vector<StmtP>& body) {
    blocks_.push_back(++blocks_seen_);
    stmts(body);
    blocks_.pop_back();
  }

  void return_value(const ReturnStmt& r) {
    if (!r.value) return;
    if (unit_ != CodeUnit::Procedure)
      throw compile_error(178, "A RETURN statement with a return value cannot be used in this context.", 15, 1, r.line);
    expr(r.value.get());
  }

  void use(const std::string& var, int line) {
    if (!declared_.count(lower(var)))
      throw compile_error(137, "Must declare the scalar variable \"" + var + "\".", 15, 2, line);
  }

  void expr(const Expr* e) {
    if (!e) return;
    if (e->kind == Expr::Kind::Variable) use(e->text, e->line);
    for (const auto& a : e->args) expr(a.get());
    if (e->select) select(*e->select);
  }

  void select(const Select& s) {
    expr(s.top.get());
    for (const auto& it : s.items) {
      expr(it.expr.get());
      if (!it.assign_to.empty()) use(it.assign_to, s.line);
    }
    refs(s.from);
    expr(s.where.get());
    for (const auto& g : s.group_by) expr(g.get());
    expr(s.having.get());
    for (const auto& o : s.order_by) expr(o.expr.get());
  }

  void refs(const std::vector<TableRef>& from) {
    for (const auto& r : from) {
      if (r.derived) select(*r.derived);
      expr(r.on.get());
    }
  }

  void data_stmt(const Stmt& s) {
    switch (s.kind) {
      case Stmt::Kind::Select: select(*static_cast<const SelectStmt&>(s).select); break;
      case Stmt::Kind::Insert: {
        const auto& in = static_cast<const InsertStmt&>(s);
        for (const auto& row : in.values)
          for (const auto& v : row) expr(v.get());
        if (in.select) select(*in.select);
        break;
      }
      case Stmt::Kind::Update: {
        const auto& u = static_cast<const UpdateStmt&>(s);
        expr(u.top.get());
        for (const auto& a : u.sets) expr(a.value.get());
        refs(u.from);
        expr(u.where.get());
        break;
      }
      case Stmt::Kind::Delete: {
        const auto& d = static_cast<const DeleteStmt&>(s);
        expr(d.top.get());
        refs(d.from);
        expr(d.where.get());
        break;
      }
      case Stmt::Kind::CreateTable:
        for (const auto& c : static_cast<const CreateTableStmt&>(s).columns) expr(c.default_value.get());
        break;
      case Stmt::Kind::CreateView: select(*static_cast<const CreateViewStmt&>(s).select); break;
      default: break;
    }
  }

  void declare(const DeclareStmt& d) {
    for (const auto& v : d.vars) {
      expr(v.init.get());
      if (!declared_.insert(lower(v.name)).second)
        throw compile_error(134, "The variable name '" + v.name +
                                     "' has already been declared. Variable names must be unique within a query batch or stored procedure.",
                            15, 2, d.line);
    }
  }

  void label(const LabelStmt& l) {
    if (!labels_.emplace(l.label, blocks_).second)
      throw compile_error(132, "The label '" + l.label +
                                   "' has already been declared. Label names must be unique within a query batch or stored procedure.",
                          16, 1, l.line);
  }

  void stmt(const Stmt& s) {
    switch (s.kind) {
      case Stmt::Kind::Select:
      case Stmt::Kind::Insert:
      case Stmt::Kind::Update:
      case Stmt::Kind::Delete:
      case Stmt::Kind::CreateTable:
      case Stmt::Kind::CreateView: data_stmt(s); break;
      case Stmt::Kind::Declare: declare(static_cast<const DeclareStmt&>(s)); break;
      case Stmt::Kind::SetVar: {
        const auto& sv = static_cast<const SetVarStmt&>(s);
        use(sv.var, s.line);
        expr(sv.value.get());
        break;
      }
      case Stmt::Kind::If: {
        const auto& i = static_cast<const IfStmt&>(s);
        expr(i.cond.get());
        stmt(*i.then_branch);
        if (i.else_branch) stmt(*i.else_branch);
        break;
      }
      case Stmt::Kind::Block: stmts(static_cast<const BlockStmt&>(s).body); break;
      case Stmt::Kind::While: {
        const auto& w = static_cast<const WhileStmt&>(s);
        expr(w.cond.get());
        stmt(*w.body);
        break;
      }
      case Stmt::Kind::Try:
        block(static_cast<const TryStmt&>(s).try_body);
        block(static_cast<const TryStmt&>(s).catch_body);
        break;
      case Stmt::Kind::Goto: gotos_.push_back({static_cast<const GotoStmt&>(s).label, s.line, blocks_}); break;
      case Stmt::Kind::Label: label(static_cast<const LabelStmt&>(s)); break;
      case Stmt::Kind::Return: return_value(static_cast<const ReturnStmt&>(s)); break;
      case Stmt::Kind::Print: expr(static_cast<const PrintStmt&>(s).value.get()); break;
      case Stmt::Kind::Raiserror:
        for (const auto& a : static_cast<const RaiserrorStmt&>(s).args) expr(a.get());
        break;
      case Stmt::Kind::Throw:
        for (const auto& a : static_cast<const ThrowStmt&>(s).args) expr(a.get());
        break;
      case Stmt::Kind::Exec: {
        const auto& ex = static_cast<const ExecStmt&>(s);
        if (!ex.return_var.empty()) use(ex.return_var, s.line);
        for (const auto& a : ex.args) expr(a.value.get());
        break;
      }
      default: break;
    }
  }
};

}  // namespace

namespace {

// Translates what can be translated now; only an unknown column is a compile-time error.
template <class F>
void translate_now(const TranslateEnv& env, int line, F&& translate) {
  try {
    Translator tr(env);
    translate(tr);
  } catch (SqlError& e) {
    if (e.number != 207) return;
    e.compile_time = true;
    e.aborts_scope = false;
    if (e.line <= 0) e.line = line;
    throw;
  } catch (const std::exception&) {
  }
}

void check_columns_of(const Stmt& s, const TranslateEnv& env) {
  auto expr = [&](const ExprP& e) {
    if (e) translate_now(env, s.line, [&](Translator& tr) { tr.expr(*e, nullptr); });
  };
  switch (s.kind) {
    case Stmt::Kind::Select:
      translate_now(env, s.line, [&](Translator& tr) { tr.select(*static_cast<const SelectStmt&>(s).select, nullptr); });
      break;
    case Stmt::Kind::Insert:
      translate_now(env, s.line, [&](Translator& tr) { tr.insert(static_cast<const InsertStmt&>(s)); });
      break;
    case Stmt::Kind::Update:
      translate_now(env, s.line, [&](Translator& tr) { tr.update(static_cast<const UpdateStmt&>(s)); });
      break;
    case Stmt::Kind::Delete:
      translate_now(env, s.line, [&](Translator& tr) { tr.del(static_cast<const DeleteStmt&>(s)); });
      break;
    case Stmt::Kind::CreateView:
      translate_now(env, s.line, [&](Translator& tr) { tr.select(*static_cast<const CreateViewStmt&>(s).select, nullptr); });
      break;
    case Stmt::Kind::Declare:
      for (const auto& v : static_cast<const DeclareStmt&>(s).vars) expr(v.init);
      break;
    case Stmt::Kind::SetVar: expr(static_cast<const SetVarStmt&>(s).value); break;
    case Stmt::Kind::If: {
      const auto& i = static_cast<const IfStmt&>(s);
      expr(i.cond);
      check_columns_of(*i.then_branch, env);
      if (i.else_branch) check_columns_of(*i.else_branch, env);
      break;
    }
    case Stmt::Kind::While: {
      const auto& w = static_cast<const WhileStmt&>(s);
      expr(w.cond);
      check_columns_of(*w.body, env);
      break;
    }
    case Stmt::Kind::Block: check_columns(static_cast<const BlockStmt&>(s).body, env); break;
    case Stmt::Kind::Try:
      check_columns(static_cast<const TryStmt&>(s).try_body, env);
      check_columns(static_cast<const TryStmt&>(s).catch_body, env);
      break;
    default: break;
  }
}

}  // namespace

void check_columns(const std::vector<StmtP>& statements, const TranslateEnv& env) {
  for (const auto& s : statements) check_columns_of(*s, env);
}

void check_batch(const std::vector<StmtP>& statements, std::set<std::string> declared, CodeUnit unit) {
  Checker checker(std::move(declared), unit);
  checker.stmts(statements);
  checker.labels_done();
}

}  // namespace erpsim
