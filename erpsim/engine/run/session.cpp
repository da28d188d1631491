// A client session's state (options, temporary tables, procedure frames) and what the
// translator asks of it: variables, object names, @@globals and session functions.

#include "engine/run/session.h"

#include <cstdlib>

#include "engine/run/session_internal.h"

namespace erpsim {

namespace {

std::string strip_brackets(std::string s) {
  if (s.size() >= 2 && ((s.front() == '[' && s.back() == ']') || (s.front() == '"' && s.back() == '"')))
    s = s.substr(1, s.size() - 2);
  return s;
}

}  // namespace

Name parse_object_text(const std::string& text) {
  Name parts;
  std::string part;
  bool in_bracket = false;
  for (char c : text) {
    if (c == '[') in_bracket = true;
    if (c == ']') in_bracket = false;
    if (c == '.' && !in_bracket) {
      parts.push_back(strip_brackets(part));
      part.clear();
      continue;
    }
    part += c;
  }
  parts.push_back(strip_brackets(part));
  return parts;
}

SqlSession::SqlSession(StoreImpl& store, int id, LoginInfo login)
    : store_(store), open_count_(store.open_sessions), id_(id), login_(std::move(login)) {
  txn_.set_listener([this](TransactionEvent event, std::uint64_t descriptor) {
    if (sink_) sink_->transaction_changed(event, descriptor);
  });
}

SqlSession::~SqlSession() {
  // A connection that ends with its transaction open takes none of it along.
  txn_.rollback_if_open();
  store_.locks.release_all(id_);
  try {
    drop_temp_tables(false);
  } catch (...) {
    // The store outlives sessions; a temp table that cannot be dropped stays unused.
  }
}

void SqlSession::reset(bool keep_transaction, ResultSink& sink) {
  run_request(sink, [&] { reset_state(keep_transaction); });
}

void SqlSession::reset_state(bool keep_transaction) {
  if (!keep_transaction) txn_.rollback_if_open();
  store_.locks.release_session_applocks(id_);
  drop_temp_tables(true);
  options_ = SessionOptions{};
  prepared_.clear();
  last_error_ = 0;
  rowcount_ = 0;
  identity_.reset();
}

void SqlSession::drop_temp_tables(bool wait) {
  if (temp_tables_.empty()) return;
  auto lock = enter_store(wait ? StoreUse::Write : StoreUse::None);
  for (const auto& [name, t] : temp_tables_) run(store_.db.get(), "DROP TABLE IF EXISTS temp." + quote_name(t->sql_name));
  temp_tables_.clear();
}

SqlSession::ObjectName SqlSession::split_name(const Name& n) const {
  ObjectName out;
  if (n.empty() || n.size() > 3) return out;
  out.name = n.back();
  const std::string schema = n.size() >= 2 ? lower(n[n.size() - 2]) : "";
  const std::string db = n.size() == 3 ? lower(n[0]) : "";
  out.temp = !out.name.empty() && out.name[0] == '#';
  if (!schema.empty() && schema != "dbo") out.name.clear();
  if (out.temp) {
    if (!db.empty() && db != "tempdb") out.name.clear();
  } else if (!db.empty() && db != lower(store_.database_name())) {
    out.name.clear();
  }
  return out;
}

std::shared_ptr<TableMeta> SqlSession::find_object(const Name& name) const {
  const ObjectName o = split_name(name);
  if (o.name.empty()) return nullptr;
  if (o.temp) {
    auto it = temp_tables_.find(lower(o.name));
    return it == temp_tables_.end() ? nullptr : it->second;
  }
  auto it = store_.catalog.objects.find(lower(o.name));
  return it == store_.catalog.objects.end() ? nullptr : it->second;
}

const Variable* SqlSession::variable(const std::string& name) const {
  if (frames_.empty()) return nullptr;
  const auto& vars = frames_.back()->vars;
  auto it = vars.find(lower(name));
  return it == vars.end() ? nullptr : &it->second;
}

const Instr* SqlSession::current_instr() const {
  if (frames_.empty()) return nullptr;
  const Frame& f = *frames_.back();
  if (f.pc < 0 || f.pc >= static_cast<int>(f.program->code.size())) return nullptr;
  return &f.program->code[static_cast<std::size_t>(f.pc)];
}

Value SqlSession::global(const std::string& name, TypeInfo& type) const {
  type = int_type();
  if (name == "@@ERROR") return std::int64_t{last_error_};
  if (name == "@@ROWCOUNT") return rowcount_;
  if (name == "@@TRANCOUNT") return std::int64_t{txn_.count()};
  if (name == "@@LOCK_TIMEOUT") return std::int64_t{options_.lock_timeout};
  if (name == "@@SPID") return std::int64_t{spid(id_)};
  if (name == "@@NESTLEVEL") return static_cast<std::int64_t>(frames_.empty() ? 0 : frames_.size() - 1);
  if (name == "@@IDENTITY") {
    type = decimal_type(38, 0);
    return identity_ ? Value{*identity_} : Value{};
  }
  if (name == "@@SERVERNAME" || name == "@@SERVICENAME") {
    type = varchar_type(128, true);
    return std::string("erpsim");
  }
  if (name == "@@VERSION") {
    type = varchar_type(300, true);
    return std::string("erpsim (a T-SQL subset over SQLite)");
  }
  throw unsupported(name, current_instr() ? current_instr()->line : 1);
}

Value SqlSession::session_function(const std::string& f, const std::vector<Value>& args, TypeInfo& type) const {
  type = int_type();
  if (f == "OBJECT_ID") return object_id(args);
  if (f == "COLUMNPROPERTY") return column_property(args);
  if (f == "APP_NAME" || f == "DB_NAME" || f == "SUSER_SNAME") {
    type = varchar_type(128, true);
    return f == "APP_NAME" ? login_.application : f == "DB_NAME" ? store_.database_name() : login_.login;
  }
  if (f == "HAS_PERMS_BY_NAME") return has_perms_by_name(args);
  if (f == "SERVERPROPERTY") return server_property(args, type);
  if (f == "XACT_STATE") {
    if (!args.empty()) throw SqlError(174, "The xact_state function requires 0 argument(s).", 15);
    type = TypeInfo{SqlType::SmallInt};
    return std::int64_t{txn_.state()};
  }
  if (f == "SCOPE_IDENTITY") {
    type = decimal_type(38, 0);
    const auto& id = frames_.back()->scope_identity;
    return id ? Value{*id} : Value{};
  }
  if (f.rfind("ERROR_", 0) == 0) return caught_error(f, type);
  throw unsupported("function " + f, current_instr() ? current_instr()->line : 1);
}

Value SqlSession::object_id(const std::vector<Value>& args) const {
  if (args.empty() || args.size() > 2) throw SqlError(174, "The object_id function requires 1 argument(s).", 15);
  if (std::holds_alternative<std::monostate>(args[0])) return {};
  const Name n = parse_object_text(text_of(args[0]));
  const std::string kind = args.size() == 2 ? lower(text_of(args[1])) : "";
  const ObjectName o = split_name(n);
  if (o.name.empty()) return {};
  if (n.size() == 1 && o.temp) return {};  // temporary tables are found through tempdb only
  if (auto t = find_object(n)) {
    if (kind.empty() || (kind == "u" && !t->is_view) || (kind == "v" && t->is_view)) return std::int64_t{t->id};
    return {};
  }
  auto p = store_.catalog.procs.find(lower(o.name));
  if (!o.temp && p != store_.catalog.procs.end() && (kind.empty() || kind == "p")) return std::int64_t{p->second->id};
  return {};
}

Value SqlSession::column_property(const std::vector<Value>& args) const {
  if (args.size() != 3) throw SqlError(174, "The columnproperty function requires 3 argument(s).", 15);
  const auto* id = std::get_if<std::int64_t>(&args[0]);
  if (!id) return {};
  const TableMeta* table = nullptr;
  for (const auto& [name, t] : store_.catalog.objects)
    if (t->id == *id) table = t.get();
  for (const auto& [name, t] : temp_tables_)
    if (t->id == *id) table = t.get();
  if (!table) return {};
  const auto c = table->column(text_of(args[1]));
  if (!c) return {};
  const std::string prop = lower(text_of(args[2]));
  if (prop == "allowsnull") return std::int64_t{table->columns[*c].nullable ? 1 : 0};
  if (prop == "isidentity") return std::int64_t{table->columns[*c].identity ? 1 : 0};
  return {};
}

Value SqlSession::caught_error(const std::string& f, TypeInfo& type) const {
  const Instr* in = current_instr();
  const auto& caught = frames_.back()->caught;
  const bool answer = in && in->catch_depth > 0 && caught;
  if (f == "ERROR_MESSAGE" || f == "ERROR_PROCEDURE") {
    type = varchar_type(f == "ERROR_MESSAGE" ? 4000 : 128, true);
    if (!answer || (f == "ERROR_PROCEDURE" && caught->procedure.empty())) return {};
    return f == "ERROR_MESSAGE" ? caught->message : caught->procedure;
  }
  if (!answer) return {};
  if (f == "ERROR_NUMBER") return std::int64_t{caught->number};
  if (f == "ERROR_SEVERITY") return std::int64_t{caught->severity};
  if (f == "ERROR_STATE") return std::int64_t{caught->state};
  if (f == "ERROR_LINE") return std::int64_t{caught->line};
  throw unsupported("function " + f, in ? in->line : 1);
}

// The store holds one database: switching to it is all USE can do.
void SqlSession::check_database(const UseStmt& s) const {
  if (lower(s.database) != lower(store_.database_name()))
    throw SqlError(911, "Database '" + s.database + "' does not exist. Make sure that the name is entered correctly.", 16, 1);
}

void SqlSession::set_option(const SetOptionStmt& s) {
  for (const auto& opt : s.options) {
    if (opt == store_.refused_option()) throw SqlError(195, "'" + opt + "' is not a recognized SET option.", 15);
    const bool on = s.value == "ON";
    const bool is_switch = s.value == "ON" || s.value == "OFF";
    if (opt == "DATEFORMAT") {
      options_.dateformat = parse_dateformat(s.value);
      continue;
    }
    if (opt == "LOCK_TIMEOUT") {
      char* end = nullptr;
      const long ms = std::strtol(s.value.c_str(), &end, 10);
      if (s.value.empty() || *end != '\0' || ms < -1 || ms > 2147483647L) throw syntax_error_near(s.value);
      options_.lock_timeout = static_cast<int>(ms);
      continue;
    }
    // An isolation level changes nothing: an open transaction holds the whole store (locks.h).
    if (opt == "DATEFIRST" || opt == "TEXTSIZE" || opt == "LANGUAGE" || opt == "DEADLOCK_PRIORITY" ||
        opt == "TRANSACTION ISOLATION LEVEL")
      continue;
    if (!is_switch) throw syntax_error_near(s.value);
    if (opt == "NOCOUNT") options_.nocount = on;
    else if (opt == "XACT_ABORT") options_.xact_abort = on;
    else if (opt == "CONCAT_NULL_YIELDS_NULL") options_.concat_null_yields_null = on;
    else if (opt == "ANSI_WARNINGS") options_.ansi_warnings = on;
    else if (opt == "FMTONLY") options_.fmtonly = on;
    else if ((opt == "IMPLICIT_TRANSACTIONS" || opt == "NOEXEC") && on) throw unsupported("SET " + opt + " ON", s.line);
  }
}

}  // namespace erpsim
