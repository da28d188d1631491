// EXEC: calls of stored procedures, with their arguments bound, passed and returned, and the
// application locks of sp_getapplock and sp_releaseapplock.

#include "engine/run/session.h"
#include "engine/run/session_internal.h"

namespace erpsim {

namespace {

constexpr int kMaxNesting = 32;

// The argument each parameter of `proc` takes (null for none): positional ones first, then by name.
std::vector<const ExecArg*> bind_arguments(std::span<const ExecArg> args, const ProcMeta& proc) {
  const CreateProcStmt& def = *proc.def;
  std::vector<const ExecArg*> bound(def.params.size(), nullptr);
  bool named_seen = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const ExecArg& a = args[i];
    std::size_t index = def.params.size();
    if (!a.name.empty()) {
      named_seen = true;
      for (std::size_t k = 0; k < def.params.size(); ++k)
        if (lower(def.params[k].name) == lower(a.name)) index = k;
      if (index == def.params.size())
        throw SqlError(8145, a.name + " is not a parameter for procedure " + proc.name + ".", 11);
    } else {
      if (named_seen)
        throw SqlError(119, std::string("Must pass parameter number ") + std::to_string(i + 1) +
                                " and subsequent parameters as '@name = value'. After the form '@name = value' has been used, all subsequent parameters must be passed in the form '@name = value'.",
                       15);
      if (i >= def.params.size())
        throw SqlError(8144, "Procedure or function " + proc.name + " has too many arguments specified.");
      index = i;
    }
    if (a.output && !def.params[index].output)
      throw SqlError(8162, "The formal parameter \"" + def.params[index].name +
                               "\" was not declared as an OUTPUT parameter, but the actual parameter passed in requested output.");
    bound[index] = &a;
  }
  return bound;
}

}  // namespace

void SqlSession::exec(const ExecStmt& s, Frame& frame) {
  const std::string key = lower(s.proc.back());
  const int trancount = txn_.count();
  const std::optional<int> status = key == "sp_getapplock" || key == "sp_releaseapplock" ? exec_system(key, s)
                                    : key == "sp_executesql" && !s.dynamic ? execute_sql_statements(s, frame)
                                                             : call_procedure(s, frame);
  if (status && !s.return_var.empty()) assign(frame, s.return_var, Value{std::int64_t{*status}}, int_type());
  // A remote procedure call ends with its OUTPUT parameters before the DONEPROC (run_rpc.cpp).
  if (frame.rpc_first_ordinal >= 0)
    rpc_end_ = RpcEnd{true, status};
  else
    sink_->procedure_done(status.value_or(0));
  if (txn_.count() != trancount) throw trancount_mismatch_error(trancount, txn_.count());
}

std::optional<int> SqlSession::call_procedure(const ExecStmt& s, Frame& frame) {
  return run_procedure(*find_procedure(s), s.args, frame);
}

std::optional<int> SqlSession::execute_sql_statements(const ExecStmt& s, Frame& frame) {
  // SQL Server takes the statements and their parameter definitions as Unicode only.
  const auto text = [&](std::size_t i, const char* parameter) {
    TypeInfo t;
    const Value v = s.args[i].value ? evaluate(*s.args[i].value, t) : Value{};
    if (s.args[i].value && t.type != SqlType::NVarChar && t.type != SqlType::NChar)
      throw SqlError(214, std::string("Procedure expects parameter '") + parameter + "' of type 'ntext/nchar/nvarchar'.");
    return text_of(v);
  };
  if (s.args.empty())
    throw SqlError(201, "Procedure or function 'sp_executesql' expects parameter '@statement', which was not supplied.");
  const std::string sql = text(0, "@statement");
  const std::string definitions = s.args.size() > 1 ? text(1, "@params") : "";
  const auto proc = dynamic_procedure(definitions, sql);
  return run_procedure(*proc, std::span<const ExecArg>(s.args).subspan(std::min<std::size_t>(s.args.size(), 2)), frame);
}

std::optional<int> SqlSession::run_procedure(const ProcMeta& proc, std::span<const ExecArg> args, Frame& frame) {
  // frames_ holds the batch and the procedures running: the new one would be level frames_.size().
  if (frames_.size() > kMaxNesting) {
    SqlError e(217, "Maximum stored procedure, function, trigger, or view nesting level exceeded (limit 32).");
    e.aborts_batch = true;  // the whole calling chain fails
    throw e;
  }
  const CreateProcStmt& def = *proc.def;
  Frame inner;
  // Dynamic SQL (sp_executesql, prepared statements) runs with the caller's rights.
  inner.owner_rights = is_stored(proc);
  if (inner.owner_rights) check_execute(proc);
  inner.owner = proc.source;
  inner.program = def.body.get();
  inner.procedure = proc.name;
  const std::vector<const ExecArg*> bound = bind_arguments(args, proc);
  pass_arguments(proc, bound, inner);
  declare_all(def.body->statements, inner);
  return_status_ = 0;
  // SET options of a procedure last until it returns.
  struct RestoreOptions {
    SessionOptions& options;
    SessionOptions saved;
    ~RestoreOptions() { options = saved; }
  } restore{options_, options_};
  try {
    run_frame(inner);
  } catch (SqlError& e) {
    e.aborts_scope = false;  // it ended the procedure; for the caller it is an error of EXEC
    throw;
  } catch (const ScopeAbort& a) {
    last_error_ = a.number;
    return std::nullopt;
  }
  for (std::size_t k = 0; k < def.params.size(); ++k) {
    if (bound[k] && bound[k]->output && bound[k]->value && bound[k]->value->kind == Expr::Kind::Variable) {
      const Variable& out = inner.vars[lower(def.params[k].name)];
      assign(frame, bound[k]->value->text, out.value, out.type);
    }
  }
  return return_status_;
}

std::shared_ptr<const ProcMeta> SqlSession::find_procedure(const ExecStmt& s) {
  if (s.dynamic) return s.dynamic;
  std::shared_ptr<const ProcMeta> proc;
  {
    // Calling a procedure reads no data: only its statements wait for the store.
    auto lock = enter_store(StoreUse::None);
    const ObjectName o = split_name(s.proc);
    auto it = store_.catalog.procs.find(lower(o.name));
    if (!o.name.empty() && it != store_.catalog.procs.end()) proc = it->second;
  }
  if (!proc) throw SqlError(2812, "Could not find stored procedure '" + name_text(s.proc) + "'.");
  return proc;
}

void SqlSession::pass_arguments(const ProcMeta& proc, const std::vector<const ExecArg*>& bound, Frame& inner) {
  const auto& params = proc.def->params;
  for (std::size_t k = 0; k < params.size(); ++k) {
    const ProcParam& p = params[k];
    Variable v{p.type, {}};
    const Expr* source = bound[k] && bound[k]->value ? bound[k]->value.get() : p.default_value.get();
    if (!source && !bound[k])
      throw SqlError(201, "Procedure or function '" + proc.name + "' expects parameter '" + p.name + "', which was not supplied.");
    if (source) {
      TypeInfo t;
      Value val = evaluate(*source, t);
      ConversionOptions o;
      o.dateformat = options_.dateformat;
      v.value = convert_value(val, t, p.type, o);
    }
    inner.vars[lower(p.name)] = v;
  }
}

int SqlSession::exec_system(const std::string& name, const ExecStmt& s) {
  const bool acquire = name == "sp_getapplock";
  static const char* const getlock_params[] = {"@resource", "@lockmode", "@lockowner", "@locktimeout", "@dbprincipal"};
  static const char* const releaselock_params[] = {"@resource", "@lockowner", "@dbprincipal"};
  const std::size_t positional = acquire ? 5 : 3;
  std::map<std::string, Value> args;
  for (std::size_t i = 0; i < s.args.size(); ++i) {
    const ExecArg& a = s.args[i];
    std::string key = lower(a.name);
    if (key.empty()) {
      if (i >= positional) throw SqlError(8144, "Procedure or function " + name + " has too many arguments specified.");
      key = acquire ? getlock_params[i] : releaselock_params[i];
    }
    TypeInfo t;
    args[key] = a.value ? evaluate(*a.value, t) : Value{};
  }
  // Resource names compare as binary, whatever the collation.
  const std::string resource = args.count("@resource") ? text_of(args["@resource"]) : "";
  if (resource.empty())
    throw SqlError(201, "Procedure or function '" + name + "' expects parameter '@Resource', which was not supplied.");
  const std::string owner_text = args.count("@lockowner") ? lower(text_of(args["@lockowner"])) : "transaction";
  if (owner_text != "session" && owner_text != "transaction")
    throw SqlError(8114, "Error converting data type varchar to an owner: '" + owner_text + "' is neither Session nor Transaction.");
  const LockOwner owner = owner_text == "session" ? LockOwner::Session : LockOwner::Transaction;
  if (!acquire) {
    if (!store_.locks.release_applock(resource, id_, owner)) {
      throw SqlError(1223, "Cannot release the application lock (Database Principal: 'public', Resource: '" + resource +
                               "') because it is not currently held.");
    }
    return 0;
  }
  if (owner == LockOwner::Transaction && !txn_.open())
    throw SqlError(1223, "You attempted to acquire a transactional application lock without an active transaction.");
  const std::string mode = args.count("@lockmode") ? lower(text_of(args["@lockmode"])) : "";
  if (mode != "exclusive" && mode != "shared" && mode != "update")
    throw SqlError(201, "Procedure or function 'sp_getapplock' expects parameter '@LockMode', which was not supplied.");
  LockWait wait = lock_wait();
  if (args.count("@locktimeout")) {
    Value v = convert_value(args["@locktimeout"], varchar_type(0, true), int_type());
    if (auto* i = std::get_if<std::int64_t>(&v)) wait.timeout_ms = static_cast<int>(*i);
  }
  return store_.locks.acquire_applock(resource, id_, owner, mode != "shared", wait);
}

}  // namespace erpsim
