// The interpreter: runs a batch's flat code frame by frame, routes errors to CATCH blocks or
// the client, and runs the transaction statements. Variables are in run_variables.cpp,
// procedure calls in run_procedures.cpp, PRINT, RAISERROR and THROW in run_messages.cpp.

#include "engine/run/session.h"

#include <algorithm>

#include "engine/check/batch_program.h"
#include "engine/check/checker.h"
#include "engine/run/session_internal.h"

namespace erpsim {

namespace {

bool reports_done(Stmt::Kind kind) {
  return kind == Stmt::Kind::Select || kind == Stmt::Kind::Insert || kind == Stmt::Kind::Update ||
         kind == Stmt::Kind::Delete;
}

// SQL Server documents these as setting @@ROWCOUNT to 0 (ROLLBACK is not among them); so
// does RAISERROR (run_messages.cpp), which may end in an error.
bool resets_rowcount(const Stmt& s) {
  switch (s.kind) {
    case Stmt::Kind::SetOption:
    case Stmt::Kind::Use:
    case Stmt::Kind::Print: return true;
    case Stmt::Kind::Transaction: return static_cast<const TransactionStmt&>(s).op != TransactionStmt::Op::Rollback;
    default: return false;
  }
}

}  // namespace

bool reads_store(const Expr& e) {
  switch (e.kind) {
    case Expr::Kind::Column:
    case Expr::Kind::Subquery:
    case Expr::Kind::Exists:
    case Expr::Kind::InSubquery: return true;
    case Expr::Kind::Function:
      if (e.text == "OBJECT_ID" || e.text == "COLUMNPROPERTY" || e.text == "HAS_PERMS_BY_NAME") return true;
      break;
    default: break;
  }
  return std::any_of(e.args.begin(), e.args.end(), [](const ExprP& a) { return a && reads_store(*a); });
}

bool reads_store(const Select& s) {
  if (!s.from.empty() || s.where || s.having || !s.group_by.empty()) return true;
  if (s.top && reads_store(*s.top)) return true;
  return std::any_of(s.items.begin(), s.items.end(), [](const SelectItem& i) { return !i.expr || reads_store(*i.expr); });
}

void SqlSession::send_error(const SqlError& e, int line, const std::string& procedure) {
  ServerMessage m;
  m.number = e.number;
  m.state = e.state;
  m.severity = e.severity;
  m.text = e.what();
  m.procedure = e.located ? e.procedure : procedure;
  m.line = e.line > 0 ? e.line : line;
  sink_->message(m);
}

bool SqlSession::execute_batch(const std::string& sql, ResultSink& sink) {
  return run_request(sink, [&] { run_batch(sql); });
}

bool SqlSession::run_request(ResultSink& sink, const std::function<void()>& body) {
  sink_ = &sink;
  // The sink lives as long as the request; a transaction rolled back later (the session
  // ends) has no client to tell.
  struct Detach {
    ResultSink*& sink;
    ~Detach() { sink = nullptr; }
  } detach{sink_};
  bool ok = true;
  try {
    body();
  } catch (const BatchAbort&) {
    ok = false;
  } catch (const Cancelled&) {
    // Under XACT_ABORT a cancelled request takes its transaction along, as on SQL Server.
    if (options_.xact_abort) txn_.rollback_if_open();
    return true;
  } catch (const LockWaitCancelled&) {
    if (options_.xact_abort) txn_.rollback_if_open();
    return true;
  } catch (const SqlError& e) {
    // Refused before it ran (compile time), or no frame could take it: it ends the request.
    last_error_ = e.number;
    send_error(e, e.line > 0 ? e.line : 1, "");
    ok = false;
  } catch (const std::exception& e) {
    // A fault of erpsim itself: answer with an error and keep the connection.
    ServerMessage m;
    m.number = 50000;
    m.text = std::string("erpsim internal error: ") + e.what();
    sink.message(m);
    return false;
  }
  if (txn_.state() == -1) {
    txn_.rollback_if_open();
    send_error(uncommittable_at_end_error(), 1, "");
    ok = false;
  }
  return ok;
}

void SqlSession::run_batch(const std::string& sql) {
  const std::shared_ptr<Program> program = parse_batch(sql);
  // SQL Server resolves USE when it compiles the batch: an unknown database runs nothing.
  for (const Instr& in : program->code) {
    if (in.op != Instr::Op::Run || in.stmt->kind != Stmt::Kind::Use) continue;
    try {
      check_database(static_cast<const UseStmt&>(*in.stmt));
    } catch (SqlError& e) {
      e.line = in.line;
      throw;
    }
  }
  Frame frame;
  frame.owner = program;
  frame.program = program.get();
  declare_all(program->statements, frame);
  {
    frames_.push_back(&frame);
    struct Pop {
      std::vector<Frame*>& frames;
      ~Pop() { frames.pop_back(); }
    } pop{frames_};
    // Names are checked against the catalog as it stands: no wait for another's transaction.
    auto lock = enter_store(StoreUse::None);
    check_columns(program->statements, *this);
  }
  run_frame(frame);
}

LockWait SqlSession::lock_wait() const {
  return LockWait{options_.lock_timeout, [this] { return sink_ != nullptr && sink_->cancelled_now(); }};
}

bool SqlSession::dooms_transaction(const SqlError& e) const {
  return options_.xact_abort && e.raised != SqlError::Raised::ByRaiserror;
}

void SqlSession::run_transaction(const TransactionStmt& s) {
  switch (s.op) {
    case TransactionStmt::Op::Begin: begin_transaction(transaction_name(s.name)); return;
    case TransactionStmt::Op::Commit: txn_.commit(); return;
    case TransactionStmt::Op::Rollback: rollback_transaction(transaction_name(s.name)); return;
    case TransactionStmt::Op::Save: save_transaction(transaction_name(s.name)); return;
  }
}

std::string SqlSession::transaction_name(const std::string& written) const {
  if (written.empty() || written[0] != '@') return written;
  const Variable* v = variable(written);
  if (!v) throw SqlError(137, "Must declare the scalar variable \"" + written + "\".", 15, 2);
  return text_prefix(text_of(v->value), kMaxTransactionName, true);
}

void SqlSession::begin_transaction(const std::string& name) {
  txn_.begin();
  if (txn_.count() == 1) txn_name_ = name;
}

void SqlSession::save_transaction(const std::string& name) {
  // A savepoint lives in the SQLite transaction: the transaction must hold the store first.
  if (txn_.open()) enter_store(StoreUse::Write);
  txn_.save(name);
}

// A name other than the outermost transaction's rolls back to that savepoint only.
void SqlSession::rollback_transaction(const std::string& name) {
  if (!name.empty() && txn_.open() && name != txn_name_) {
    if (txn_.rollback_to(name)) return;
    throw SqlError(6401, "Cannot roll back " + name + ". No transaction or savepoint of that name was found.", 16, 1);
  }
  txn_.rollback();
}

SqlSession::Outcome SqlSession::run_frame(Frame& frame) {
  frames_.push_back(&frame);
  struct Pop {
    std::vector<Frame*>& frames;
    ~Pop() { frames.pop_back(); }
  } pop{frames_};
  const auto& code = frame.program->code;
  frame.pc = 0;
  while (frame.pc < static_cast<int>(code.size())) {
    if (sink_->cancelled()) throw Cancelled{};
    const Instr& in = code[static_cast<std::size_t>(frame.pc)];
    try {
      if (!run_instruction(in, frame)) return Outcome::Returned;
    } catch (SqlError& e) {
      record_error(e, in, frame);
      if (in.handler >= 0 && !e.aborts_scope) {
        enter_catch(e, in, frame);
        continue;
      }
      if (an_outer_frame_catches()) throw;
      report_uncaught(e, in, frame);
      ++frame.pc;
    }
  }
  return Outcome::Done;
}

bool SqlSession::run_instruction(const Instr& in, Frame& frame) {
  switch (in.op) {
    case Instr::Op::Jump: frame.pc = in.target; return true;
    case Instr::Op::JumpIfNot: {
      const bool c = condition(*in.cond);
      last_error_ = 0;
      report_completed(nullptr);
      frame.pc = c ? frame.pc + 1 : in.target;
      return true;
    }
    case Instr::Op::Return: run_return(static_cast<const ReturnStmt&>(*in.stmt)); return false;
    case Instr::Op::Run:
      run_statement(*in.stmt, frame);
      if (in.stmt->kind != Stmt::Kind::Exec) last_error_ = 0;
      if (resets_rowcount(*in.stmt)) rowcount_ = 0;
      report_completed(in.stmt);
      break;
  }
  ++frame.pc;
  return true;
}

void SqlSession::run_return(const ReturnStmt& s) {
  rowcount_ = 1;  // a simple assignment, as SQL Server documents it
  return_status_ = 0;
  if (s.value) {
    TypeInfo t;
    Value v = convert_value(evaluate(*s.value, t), t, int_type());
    if (auto* i = std::get_if<std::int64_t>(&v)) return_status_ = static_cast<int>(*i);
  }
  last_error_ = 0;
}

void SqlSession::record_error(SqlError& e, const Instr& in, const Frame& frame) {
  if (!e.located) {
    e.located = true;
    if (e.line <= 0) e.line = in.line;
    e.procedure = frame.procedure;
  }
  last_error_ = e.number;
  // The deadlock victim's work is undone at once, so that the other side goes on.
  if (e.number == 1205) txn_.rollback_if_open();
}

void SqlSession::enter_catch(const SqlError& e, const Instr& in, Frame& frame) {
  if (dooms_transaction(e)) txn_.doom();
  frame.caught = ErrorInfo{e.number, e.severity, e.state, e.line, e.what(), e.procedure};
  frame.pc = in.handler;
}

bool SqlSession::an_outer_frame_catches() const {
  bool outer_handler = false;
  for (std::size_t i = 0; i + 1 < frames_.size(); ++i) {
    const Frame& f = *frames_[i];
    outer_handler |= f.program->code[static_cast<std::size_t>(f.pc)].handler >= 0;
  }
  return outer_handler;
}

void SqlSession::report_uncaught(const SqlError& e, const Instr& in, const Frame& frame) {
  send_error(e, in.line, frame.procedure);
  // XACT_ABORT is honoured by THROW and the engine's own errors, never by RAISERROR; a
  // THROW that no TRY takes ends the batch whatever XACT_ABORT says, but only XACT_ABORT
  // (or a fatal error, or a deadlock) takes the transaction along.
  const bool aborts_transaction = e.severity >= 20 || e.number == 1205 || dooms_transaction(e);
  if (aborts_transaction) txn_.rollback_if_open();
  if (aborts_transaction || e.aborts_batch || e.raised == SqlError::Raised::ByThrow) throw BatchAbort{};
  if (e.aborts_scope) {
    if (frames_.size() == 1) throw BatchAbort{};
    throw ScopeAbort{e.number};
  }
  // The batch goes on: a data statement that failed still ends with its DONE, which
  // carries the error flag (with NOCOUNT off, any statement).
  if (in.op == Instr::Op::Run && (reports_done(in.stmt->kind) || (!options_.nocount && frame.rpc_first_ordinal < 0)))
    sink_->statement_done(std::nullopt, in_proc(), statement_kind(in.stmt->kind));
}

// With NOCOUNT off every statement that ran ends with its DONE, as on SQL Server: an
// assignment counts 1 row (as a SELECT), a condition of IF or WHILE and any other statement
// count none. SELECT, INSERT, UPDATE, DELETE and EXEC report themselves; a DECLARE without a
// value does not run.
void SqlSession::report_completed(const Stmt* s) {
  if (options_.nocount) return;
  std::optional<std::int64_t> count;
  if (s) {
    switch (s->kind) {
      case Stmt::Kind::Select:
      case Stmt::Kind::Insert:
      case Stmt::Kind::Update:
      case Stmt::Kind::Delete:
      case Stmt::Kind::Exec: return;
      case Stmt::Kind::Declare: {
        const auto& vars = static_cast<const DeclareStmt&>(*s).vars;
        if (std::none_of(vars.begin(), vars.end(), [](const DeclareStmt::Var& v) { return v.init != nullptr; })) return;
        count = 1;
        break;
      }
      case Stmt::Kind::SetVar: count = 1; break;
      default: break;
    }
  }
  sink_->statement_done(count, in_proc(), count ? StatementKind::Select : StatementKind::Other);
}

void SqlSession::run_statement(const Stmt& s, Frame& frame) {
  switch (s.kind) {
    case Stmt::Kind::Select: run_select(static_cast<const SelectStmt&>(s), frame); return;
    case Stmt::Kind::Insert:
    case Stmt::Kind::Update:
    case Stmt::Kind::Delete:
    case Stmt::Kind::Truncate: run_dml(s, frame); return;
    case Stmt::Kind::CreateTable: create_table(static_cast<const CreateTableStmt&>(s), frame); return;
    case Stmt::Kind::AlterTableAdd: alter_table(static_cast<const AlterTableAddStmt&>(s)); return;
    case Stmt::Kind::DropObject: drop_object(static_cast<const DropObjectStmt&>(s)); return;
    case Stmt::Kind::CreateView: create_view(static_cast<const CreateViewStmt&>(s)); return;
    case Stmt::Kind::CreateProc: create_proc(static_cast<const CreateProcStmt&>(s), frame); return;
    case Stmt::Kind::CreateIndex: create_index(static_cast<const CreateIndexStmt&>(s)); return;
    case Stmt::Kind::Declare: run_declare(static_cast<const DeclareStmt&>(s), frame); return;
    case Stmt::Kind::SetVar: run_set_var(static_cast<const SetVarStmt&>(s), frame); return;
    case Stmt::Kind::SetOption: set_option(static_cast<const SetOptionStmt&>(s)); return;
    case Stmt::Kind::Print: run_print(static_cast<const PrintStmt&>(s), frame); return;
    case Stmt::Kind::Raiserror: run_raiserror(static_cast<const RaiserrorStmt&>(s), frame); return;
    case Stmt::Kind::Throw: run_throw(static_cast<const ThrowStmt&>(s), frame); return;
    case Stmt::Kind::Exec: exec(static_cast<const ExecStmt&>(s), frame); return;
    case Stmt::Kind::Use: check_database(static_cast<const UseStmt&>(s)); return;
    case Stmt::Kind::Transaction: run_transaction(static_cast<const TransactionStmt&>(s)); return;
    case Stmt::Kind::CreateDatabase:
    case Stmt::Kind::DropDatabase: run_database(static_cast<const DatabaseStmt&>(s)); return;
    default: throw unsupported("this statement", s.line);
  }
}

}  // namespace erpsim
