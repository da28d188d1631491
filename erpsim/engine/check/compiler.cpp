// Compilation of statements into flat code with jump targets and CATCH handlers.

#include "engine/check/compiler.h"

#include <map>
#include <string>
#include <vector>

namespace erpsim {

namespace {

class Compiler {
 public:
  explicit Compiler(Program& p) : p_(p) {}

  void compile(const std::vector<StmtP>& list) {
    for (const auto& s : list) stmt(*s);
    for (auto& [index, label] : pending_gotos_) p_.code[index].target = labels_.at(label);
    // Targets past the end stop the program.
  }

 private:
  Program& p_;
  std::map<std::string, int> labels_;
  std::vector<std::pair<int, std::string>> pending_gotos_;
  std::vector<std::vector<int>> breaks_;
  std::vector<int> loop_tops_;
  int handler_ = -1;
  int catch_depth_ = 0;
  std::vector<int> handler_fixups_;  // instructions whose handler is the current TRY's catch start

  int emit(Instr i) {
    i.handler = handler_;
    i.catch_depth = catch_depth_;
    p_.code.push_back(i);
    return static_cast<int>(p_.code.size()) - 1;
  }
  int here() const { return static_cast<int>(p_.code.size()); }

  void stmt(const Stmt& s) {
    switch (s.kind) {
      case Stmt::Kind::If: if_statement(static_cast<const IfStmt&>(s)); break;
      case Stmt::Kind::Block:
        for (const auto& c : static_cast<const BlockStmt&>(s).body) stmt(*c);
        break;
      case Stmt::Kind::While: while_loop(static_cast<const WhileStmt&>(s)); break;
      case Stmt::Kind::Break:
      case Stmt::Kind::Continue: loop_exit(s); break;
      case Stmt::Kind::Try: try_catch(static_cast<const TryStmt&>(s)); break;
      case Stmt::Kind::Goto: {
        const int j = emit({Instr::Op::Jump, &s, nullptr, -1, -1, 0, s.line});
        pending_gotos_.emplace_back(j, static_cast<const GotoStmt&>(s).label);
        break;
      }
      case Stmt::Kind::Label: labels_[static_cast<const LabelStmt&>(s).label] = here(); break;
      case Stmt::Kind::Return: emit({Instr::Op::Return, &s, nullptr, -1, -1, 0, s.line}); break;
      default: emit({Instr::Op::Run, &s, nullptr, -1, -1, 0, s.line}); break;
    }
  }

  void if_statement(const IfStmt& s) {
    const int jump = emit({Instr::Op::JumpIfNot, &s, s.cond.get(), -1, -1, 0, s.line});
    stmt(*s.then_branch);
    if (s.else_branch) {
      const int skip = emit({Instr::Op::Jump, &s, nullptr, -1, -1, 0, s.line});
      p_.code[jump].target = here();
      stmt(*s.else_branch);
      p_.code[skip].target = here();
    } else {
      p_.code[jump].target = here();
    }
  }

  void while_loop(const WhileStmt& s) {
    const int top = here();
    const int jump = emit({Instr::Op::JumpIfNot, &s, s.cond.get(), -1, -1, 0, s.line});
    loop_tops_.push_back(top);
    breaks_.emplace_back();
    stmt(*s.body);
    emit({Instr::Op::Jump, &s, nullptr, top, -1, 0, s.line});
    p_.code[jump].target = here();
    for (int b : breaks_.back()) p_.code[b].target = here();
    breaks_.pop_back();
    loop_tops_.pop_back();
  }

  // BREAK or CONTINUE: a jump to the loop's end (fixed up when it is known) or to its top.
  void loop_exit(const Stmt& s) {
    if (loop_tops_.empty()) {
      SqlError e(135, "Cannot use a BREAK statement outside the scope of a WHILE statement.", 15, 1);
      if (s.kind == Stmt::Kind::Continue)
        e = SqlError(136, "Cannot use a CONTINUE statement outside the scope of a WHILE statement.", 15, 1);
      e.compile_time = true;
      e.line = s.line;
      throw e;
    }
    const int j = emit({Instr::Op::Jump, &s, nullptr, loop_tops_.back(), -1, 0, s.line});
    if (s.kind == Stmt::Kind::Break) breaks_.back().push_back(j);
  }

  // The TRY block's instructions name the CATCH block's start as their handler.
  void try_catch(const TryStmt& s) {
    const int outer = handler_;
    const std::size_t first = p_.code.size();
    handler_ = -2;  // fixed up below, once the catch start is known
    for (const auto& c : s.try_body) stmt(*c);
    handler_ = outer;
    const int skip = emit({Instr::Op::Jump, &s, nullptr, -1, -1, 0, s.line});
    const int catch_start = here();
    for (std::size_t k = first; k < static_cast<std::size_t>(skip); ++k)
      if (p_.code[k].handler == -2) p_.code[k].handler = catch_start;
    ++catch_depth_;
    for (const auto& c : s.catch_body) stmt(*c);
    --catch_depth_;
    p_.code[skip].target = here();
  }
};

}  // namespace

void compile(Program& program) { Compiler(program).compile(program.statements); }

}  // namespace erpsim
