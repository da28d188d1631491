// One client connection's T-SQL session: options, temporary tables, variables of the running
// batch and procedures, and the interpreter that runs the flat code of a parsed batch.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/run/store_impl.h"
#include "engine/run/transaction.h"
#include "engine/translate/translator.h"

namespace erpsim {

class SqlSession : public Session, private TranslateEnv {
 public:
  SqlSession(StoreImpl& store, int id, LoginInfo login);
  ~SqlSession() override;

  bool execute_batch(const std::string& sql, ResultSink& sink) override;
  bool execute_rpc(const RpcCall& call, ResultSink& sink) override;
  bool transaction_request(const TransactionRequest& request, ResultSink& sink) override;
  void reset(bool keep_transaction, ResultSink& sink) override;

 private:
  struct ErrorInfo {
    int number = 0;
    int severity = 0;
    int state = 0;
    int line = 0;
    std::string message;
    std::string procedure;
  };
  struct Frame {
    std::shared_ptr<const Program> owner;  // keeps the code alive
    const Program* program = nullptr;
    std::string procedure;  // empty for the batch
    std::map<std::string, Variable> vars;  // by lower-case name
    std::optional<std::int64_t> scope_identity;
    std::optional<ErrorInfo> caught;
    int pc = 0;
    // A remote procedure call's own frame: the OUTPUT parameters it passes go back to the
    // client as return values, numbered from this ordinal on. -1 for any other frame.
    int rpc_first_ordinal = -1;
    // Runs a stored procedure of the database: what it touches needs no right of the login.
    bool owner_rights = false;
  };
  enum class Outcome { Done, Returned };

  StoreImpl& store_;
  // Counts the session on its database from first to last (a database in use cannot be dropped).
  struct OpenCount {
    std::atomic<int>& count;
    explicit OpenCount(std::atomic<int>& c) : count(c) { ++count; }
    ~OpenCount() { --count; }
    OpenCount(const OpenCount&) = delete;
    OpenCount& operator=(const OpenCount&) = delete;
  } open_count_;
  int id_;
  LoginInfo login_;
  SessionOptions options_;
  std::map<std::string, std::shared_ptr<TableMeta>> temp_tables_;  // by lower-case name
  SessionTransaction txn_{store_, id_, temp_tables_};
  std::string txn_name_;  // the outermost BEGIN TRANSACTION's name
  std::vector<Frame*> frames_;
  ResultSink* sink_ = nullptr;
  int last_error_ = 0;
  std::int64_t rowcount_ = 0;
  std::optional<std::int64_t> identity_;
  int return_status_ = 0;
  // How the procedure of a remote procedure call ended: not at all (refused before it ran),
  // with its status, or by an error (no status, no OUTPUT values).
  struct RpcEnd {
    bool ran = false;
    std::optional<int> status;
  } rpc_end_;
  // Statements of sp_prepare and sp_prepexec, by handle (run_rpc.cpp).
  std::map<int, std::shared_ptr<const ProcMeta>> prepared_;
  int next_handle_ = 1;

  // TranslateEnv
  const Variable* variable(const std::string& name) const override;
  std::shared_ptr<TableMeta> find_object(const Name& name) const override;
  Value global(const std::string& name, TypeInfo& type) const override;
  Value session_function(const std::string& name, const std::vector<Value>& args, TypeInfo& type) const override;
  Value object_id(const std::vector<Value>& args) const;
  Value column_property(const std::vector<Value>& args) const;
  // session_security.cpp: HAS_PERMS_BY_NAME, SERVERPROPERTY, and the rights --deny takes
  // away, checked where the login's own statements need them (throw SqlError 229, 262, 2760).
  Value has_perms_by_name(const std::vector<Value>& args) const;
  Value server_property(const std::vector<Value>& args, TypeInfo& type) const;
  bool rights_checked() const;
  void check_permission(const TableMeta& object, std::string_view permission) const override;
  void check_execute(const ProcMeta& proc) const;
  // Whether `proc` is a procedure of the database, not a statement of dynamic SQL.
  bool is_stored(const ProcMeta& proc);
  void check_create_table() const;
  // ERROR_MESSAGE(), ERROR_NUMBER() ...: the error a CATCH block took; NULL outside one.
  Value caught_error(const std::string& function, TypeInfo& type) const;
  const SessionOptions& options() const override { return options_; }
  std::string database_name() const override { return store_.database_name(); }

  // Runs one request (a batch, a remote procedure call, a transaction request) as `body`:
  // errors, a cancel and a doomed transaction end every kind the same way.
  bool run_request(ResultSink& sink, const std::function<void()>& body);
  void run_batch(const std::string& sql);
  void report_completed(const Stmt* s);
  // What reset() does (also the procedure sp_reset_connection).
  void reset_state(bool keep_transaction);
  // How this session waits for a lock: its LOCK_TIMEOUT, and its client's cancel.
  LockWait lock_wait() const;
  // How a statement uses the shared store: not at all, by reading its data or catalog, or by
  // changing them.
  enum class StoreUse { None, Read, Write };
  // The store for one statement (see StoreLocks::enter). A statement that uses it waits while
  // another session's transaction holds it. One that writes makes the session's open
  // transaction hold the store from then on; a transaction that has only read holds nothing,
  // as SQL Server lets go of a reader's locks after each read (READ COMMITTED).
  std::unique_lock<Mutex> enter_store(StoreUse use) {
    if (use == StoreUse::None) return store_.locks.enter_unchecked();
    auto lock = store_.locks.enter(id_, lock_wait());
    if (use == StoreUse::Write) txn_.activate();
    return lock;
  }
  static StoreUse reading_if(bool reads) { return reads ? StoreUse::Read : StoreUse::None; }
  // Before a statement that writes: the store's transaction must be committable.
  void check_write() const { txn_.check_write(); }
  // Whether an error leaves the transaction uncommittable (caught by a TRY) or rolls it back
  // (not caught): under XACT_ABORT, every error but RAISERROR's.
  bool dooms_transaction(const SqlError& e) const;
  void run_transaction(const TransactionStmt& s);
  // A transaction's or savepoint's name as written, or the value of the variable written.
  std::string transaction_name(const std::string& written) const;
  void begin_transaction(const std::string& name);
  void save_transaction(const std::string& name);
  void rollback_transaction(const std::string& name);
  Outcome run_frame(Frame& frame);
  // Runs `in` and leaves frame.pc at the instruction to run next; false for a RETURN.
  bool run_instruction(const Instr& in, Frame& frame);
  void run_return(const ReturnStmt& s);
  // An error of `in`, in the order the frame meets it: where it arose and @@ERROR (a deadlock
  // victim's transaction is undone at once); then a CATCH of this frame takes it, or one of
  // an outer frame (rethrown), or the client is told and the batch, the procedure or only the
  // statement ends.
  void record_error(SqlError& e, const Instr& in, const Frame& frame);
  void enter_catch(const SqlError& e, const Instr& in, Frame& frame);
  bool an_outer_frame_catches() const;
  void report_uncaught(const SqlError& e, const Instr& in, const Frame& frame);
  void run_statement(const Stmt& s, Frame& frame);
  void declare_all(const std::vector<StmtP>& stmts, Frame& frame);
  void declare_in(const Stmt* s, Frame& frame);
  void send_error(const SqlError& e, int line, const std::string& procedure);
  bool in_proc() const { return frames_.size() > 1; }
  const Instr* current_instr() const;

  Value evaluate(const Expr& e, TypeInfo& type);
  bool condition(const Expr& e);
  void assign(Frame& frame, const std::string& name, const Value& v, const TypeInfo& from);

  void run_select(const SelectStmt& s, Frame& frame);
  void run_dml(const Stmt& s, Frame& frame);
  void create_table(const CreateTableStmt& s, Frame& frame);
  void alter_table(const AlterTableAddStmt& s);
  void drop_object(const DropObjectStmt& s);
  void create_view(const CreateViewStmt& s);
  void create_index(const CreateIndexStmt& s);
  void drop_index(const Name& n, bool if_exists);
  void create_proc(const CreateProcStmt& s, Frame& frame);
  void set_option(const SetOptionStmt& s);
  void run_declare(const DeclareStmt& s, Frame& frame);
  void run_set_var(const SetVarStmt& s, Frame& frame);
  void run_print(const PrintStmt& s, const Frame& frame);
  void run_raiserror(const RaiserrorStmt& s, const Frame& frame);
  [[noreturn]] void run_throw(const ThrowStmt& s, const Frame& frame);
  void run_database(const DatabaseStmt& s);
  // An informational message (severity 10 or less) from the running batch or procedure.
  void send_info(int number, int severity, int state, const std::string& text, const Frame& frame, int line);
  // Throws SqlError 911 unless `s` names this store's database.
  void check_database(const UseStmt& s) const;
  void exec(const ExecStmt& s, Frame& frame);
  // A procedure's return status; none when an error ended it and its caller goes on.
  std::optional<int> call_procedure(const ExecStmt& s, Frame& frame);
  // EXEC sp_executesql @statement, @params, values...: the statements as a procedure of their own.
  std::optional<int> execute_sql_statements(const ExecStmt& s, Frame& frame);
  std::optional<int> run_procedure(const ProcMeta& proc, std::span<const ExecArg> args, Frame& frame);
  int exec_system(const std::string& name, const ExecStmt& s);
  std::shared_ptr<const ProcMeta> find_procedure(const ExecStmt& s);

  // run_rpc.cpp: remote procedure calls and the Transaction Manager's requests.
  void run_rpc(const RpcCall& call);
  void execute_sql(std::span<const RpcParameter> args);
  void prepare_statement(std::span<const RpcParameter> args, bool execute);
  void execute_prepared(std::span<const RpcParameter> args);
  void unprepare(std::span<const RpcParameter> args);
  std::shared_ptr<const ProcMeta> prepared_statement(const RpcParameter& handle) const;
  // Calls `proc` with the client's values, as EXEC would, then returns its OUTPUT parameters
  // (after `leading`, e.g. a new statement handle) and its status: RETURNVALUE, DONEPROC.
  void call_by_rpc(const ExecStmt& call, std::span<const RpcParameter> args, int first_ordinal,
                   const std::vector<ReturnValue>& leading = {});
  void return_outputs(Frame& frame, const ProcMeta* proc, std::span<const RpcParameter> args);
  void run_transaction_request(const TransactionRequest& request);
  // The procedure's parameters as variables of its frame, from the bound arguments or defaults.
  void pass_arguments(const ProcMeta& proc, const std::vector<const ExecArg*>& bound, Frame& inner);
  std::string raiserror_text(const RaiserrorStmt& s, int& severity, int& state);

  struct ObjectName {
    std::string name;  // the object's own name
    bool temp = false;
  };
  ObjectName split_name(const Name& n) const;
  // `wait`: for another session's transaction to end, as a statement does (not when the
  // session ends: it cannot wait then).
  void drop_temp_tables(bool wait);
};

}  // namespace erpsim
