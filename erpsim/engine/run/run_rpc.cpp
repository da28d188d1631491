// Remote procedure calls as client libraries make them: a procedure by name, the statements
// of sp_executesql, statements prepared once and run by handle (sp_prepare, sp_execute,
// sp_prepexec, sp_unprepare); and the Transaction Manager's requests.
//
// A call runs as a one-statement batch of its own: EXEC of the procedure, with the client's
// values as variables of the call's frame, so that binding, defaults, OUTPUT, nesting and
// errors are those of EXEC.

#include "engine/run/session.h"

#include "engine/check/batch_program.h"
#include "engine/check/compiler.h"
#include "engine/run/session_internal.h"

namespace erpsim {

namespace {

// The variable holding the client's i-th value; no T-SQL name looks like this.
std::string argument_variable(std::size_t i) { return "@\x01" + std::to_string(i); }

TypeInfo type_info(const ColumnInfo& c) {
  return TypeInfo{c.type, c.length, c.max_length, c.precision, c.scale};
}

ColumnInfo column_info(const TypeInfo& t) {
  ColumnInfo c;
  c.type = t.type;
  c.length = t.length;
  c.max_length = t.max_length;
  c.precision = t.precision;
  c.scale = t.scale;
  return c;
}

SqlError missing_parameter(const std::string& procedure, const std::string& parameter) {
  return SqlError(201, "Procedure or function '" + procedure + "' expects parameter '" + parameter +
                           "', which was not supplied.");
}

// The text of sp_executesql's or sp_prepare's statement or parameter definitions: SQL Server
// takes them as Unicode only.
std::string dynamic_text(const RpcParameter& p, const std::string& parameter) {
  const SqlType t = p.type.type;
  if (t != SqlType::NVarChar && t != SqlType::NChar)
    throw SqlError(214, "Procedure expects parameter '" + parameter + "' of type 'ntext/nchar/nvarchar'.");
  return text_of(p.value);  // NULL: no statements
}

// A client's value in the form the engine holds for its type: date and time values arrive as
// ISO text ("2024-01-02 10:00:00.0000000") and are read as SQL Server reads them.
Value engine_value(const Value& v, const TypeInfo& t) {
  if (!is_datetime(t.type) || !std::holds_alternative<std::string>(v)) return v;
  return convert_value(v, varchar_type(0, false), t);
}

ExecStmt dynamic_call(const std::string& procedure, std::shared_ptr<const ProcMeta> proc) {
  ExecStmt call;
  call.proc = {procedure};
  call.dynamic = std::move(proc);
  return call;
}

std::int64_t handle_value(const RpcParameter& p) {
  const Value v = convert_value(p.value, type_info(p.type), int_type());
  const auto* i = std::get_if<std::int64_t>(&v);
  return i ? *i : 0;
}

}  // namespace

std::shared_ptr<const ProcMeta> dynamic_procedure(const std::string& definitions, const std::string& sql) {
  std::shared_ptr<const Program> source = parse_dynamic_sql(definitions, sql);
  auto proc = std::make_shared<ProcMeta>();
  proc->source = source;
  proc->def = static_cast<const CreateProcStmt*>(source->statements.front().get());
  return proc;
}

bool SqlSession::execute_rpc(const RpcCall& call, ResultSink& sink) {
  return run_request(sink, [&] { run_rpc(call); });
}

void SqlSession::run_rpc(const RpcCall& call) {
  const Name name = parse_object_text(call.procedure);
  const std::string key = lower(name.back());
  const std::span<const RpcParameter> args(call.parameters);
  if (key == "sp_executesql") return execute_sql(args);
  if (key == "sp_prepare") return prepare_statement(args, false);
  if (key == "sp_prepexec") return prepare_statement(args, true);
  if (key == "sp_execute") return execute_prepared(args);
  if (key == "sp_unprepare") return unprepare(args);
  if (key == "sp_reset_connection") {
    // What clients that pool their connections call when they hand one out again (pytds).
    reset_state(false);
    sink_->procedure_done(0);
    return;
  }
  if (key.rfind("sp_cursor", 0) == 0 || key == "sp_prepexecrpc") throw unsupported(key + " (server cursors)", 1);
  // Looked up first, so that positional OUTPUT parameters come back under their names; the
  // system procedures EXEC knows by name have none.
  ExecStmt by_name;
  by_name.proc = name;
  if (key != "sp_getapplock" && key != "sp_releaseapplock") by_name.dynamic = find_procedure(by_name);
  call_by_rpc(by_name, args, 0);
}

void SqlSession::execute_sql(std::span<const RpcParameter> args) {
  if (args.empty()) throw missing_parameter("sp_executesql", "@statement");
  const std::string sql = dynamic_text(args[0], "@statement");
  const std::string definitions = args.size() > 1 ? dynamic_text(args[1], "@params") : "";
  call_by_rpc(dynamic_call("sp_executesql", dynamic_procedure(definitions, sql)),
              args.subspan(std::min<std::size_t>(args.size(), 2)), 2);
}

// sp_prepare (@handle OUTPUT, @params, @stmt [, @options]) keeps the statement under a new
// handle; sp_prepexec (@handle OUTPUT, @params, @stmt, values...) runs it at once too.
void SqlSession::prepare_statement(std::span<const RpcParameter> args, bool execute) {
  const std::string procedure = execute ? "sp_prepexec" : "sp_prepare";
  if (args.size() < 3) throw missing_parameter(procedure, args.size() < 2 ? "@params" : "@stmt");
  auto proc = dynamic_procedure(dynamic_text(args[1], "@params"), dynamic_text(args[2], "@stmt"));
  const int handle = next_handle_++;
  prepared_[handle] = proc;
  ReturnValue h;
  h.name = args[0].name.empty() ? "@handle" : args[0].name;
  h.type = column_info(int_type());
  h.value = std::int64_t{handle};
  if (!execute) {
    sink_->return_value(h);
    sink_->procedure_done(0);
    return;
  }
  call_by_rpc(dynamic_call(procedure, proc), args.subspan(3), 3, {h});
}

std::shared_ptr<const ProcMeta> SqlSession::prepared_statement(const RpcParameter& handle) const {
  const std::int64_t h = handle_value(handle);
  auto it = prepared_.find(static_cast<int>(h));
  if (h < INT32_MIN || h > INT32_MAX || it == prepared_.end())
    throw SqlError(8179, "Could not find prepared statement with handle " + std::to_string(h) + ".");
  return it->second;
}

void SqlSession::execute_prepared(std::span<const RpcParameter> args) {
  if (args.empty()) throw missing_parameter("sp_execute", "@handle");
  call_by_rpc(dynamic_call("sp_execute", prepared_statement(args[0])), args.subspan(1), 1);
}

void SqlSession::unprepare(std::span<const RpcParameter> args) {
  if (args.empty()) throw missing_parameter("sp_unprepare", "@handle");
  prepared_statement(args[0]);
  prepared_.erase(static_cast<int>(handle_value(args[0])));
  sink_->procedure_done(0);
}

bool SqlSession::transaction_request(const TransactionRequest& request, ResultSink& sink) {
  return run_request(sink, [&] { run_transaction_request(request); });
}

// As BEGIN, COMMIT, ROLLBACK and SAVE TRANSACTION do; the isolation level a client asks for
// changes nothing (the store is held whole by a transaction, see locks.h).
void SqlSession::run_transaction_request(const TransactionRequest& request) {
  switch (request.kind) {
    case TransactionRequest::Kind::Begin: begin_transaction(request.name); return;
    case TransactionRequest::Kind::Save: save_transaction(request.name); return;
    case TransactionRequest::Kind::Commit: txn_.commit(); break;
    case TransactionRequest::Kind::Rollback: rollback_transaction(request.name); break;
  }
  if (request.then_begin) begin_transaction(request.new_name);
}

void SqlSession::call_by_rpc(const ExecStmt& call, std::span<const RpcParameter> args, int first_ordinal,
                             const std::vector<ReturnValue>& leading) {
  Program program;
  Frame frame;
  frame.program = &program;
  frame.rpc_first_ordinal = first_ordinal;
  auto exec = std::make_unique<ExecStmt>();
  exec->proc = call.proc;
  exec->dynamic = call.dynamic;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string var = argument_variable(i);
    const TypeInfo type = type_info(args[i].type);
    frame.vars[var] = Variable{type, engine_value(args[i].value, type)};
    ExecArg a;
    a.name = args[i].name;
    a.output = args[i].output;
    if (!args[i].default_value) {
      a.value = std::make_unique<Expr>();
      a.value->kind = Expr::Kind::Variable;
      a.value->text = var;
    }
    exec->args.push_back(std::move(a));
  }
  program.statements.push_back(std::move(exec));
  compile(program);
  rpc_end_ = RpcEnd{};
  run_frame(frame);
  if (!rpc_end_.ran) return;  // refused before it ran (unknown, arguments): the error ends the reply
  for (const ReturnValue& r : leading) sink_->return_value(r);
  if (rpc_end_.status) return_outputs(frame, call.dynamic.get(), args);
  sink_->procedure_done(rpc_end_.status.value_or(0));
}

// The OUTPUT parameters, in the types the client declared them; one passed by position is
// named as the procedure names it.
void SqlSession::return_outputs(Frame& frame, const ProcMeta* proc, std::span<const RpcParameter> args) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (!args[i].output) continue;
    const Variable& v = frame.vars[argument_variable(i)];
    ReturnValue r;
    r.ordinal = frame.rpc_first_ordinal + static_cast<int>(i);
    r.name = args[i].name;
    if (r.name.empty() && proc && i < proc->def->params.size()) r.name = proc->def->params[i].name;
    r.type = column_info(v.type);
    r.value = v.value;
    sink_->return_value(r);
  }
}

}  // namespace erpsim
