// The syntax tree of erpsim's T-SQL subset, as the parser builds it and the interpreter runs it:
// the statements and the program of a batch; their expressions and queries are
// expression_tree.h's.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/front/expression_tree.h"
#include "engine/values/types.h"

namespace erpsim {

struct ColumnDef {
  std::string name;
  TypeInfo type;
  bool nullable = true;
  bool nullable_given = false;
  bool identity = false;
  std::int64_t identity_seed = 1;
  bool primary_key = false;
  bool unique = false;
  ExprP default_value;
};

struct ProcParam {
  std::string name;  // "@p"
  TypeInfo type;
  ExprP default_value;
  bool output = false;
};

struct ExecArg {
  std::string name;  // "@p" when passed by name
  ExprP value;       // null for DEFAULT
  bool output = false;
};

struct Stmt;
using StmtP = std::unique_ptr<Stmt>;

struct Stmt {
  enum class Kind {
    Select, Insert, Update, Delete,
    CreateTable, AlterTableAdd, DropObject, CreateView, CreateProc, CreateIndex, Truncate,
    Declare, SetVar, SetOption,
    If, Block, While, Break, Continue, Try, Goto, Label, Return,
    Print, Raiserror, Throw, Exec, Use, Transaction, CreateDatabase, DropDatabase,
  };
  Kind kind;
  int line = 1;
  explicit Stmt(Kind k) : kind(k) {}
  virtual ~Stmt() = default;
};

struct SelectStmt : Stmt {
  SelectStmt() : Stmt(Kind::Select) {}
  std::shared_ptr<Select> select;
};

struct InsertStmt : Stmt {
  InsertStmt() : Stmt(Kind::Insert) {}
  Name table;
  std::vector<std::string> columns;
  std::vector<std::vector<ExprP>> values;  // VALUES rows
  std::shared_ptr<Select> select;          // INSERT ... SELECT
  bool default_values = false;
};

struct Assignment {
  Name column;       // UPDATE t SET column = value
  std::string var;   // SET @v = value (UPDATE's @v = expr form is not supported)
  ExprP value;
};

struct UpdateStmt : Stmt {
  UpdateStmt() : Stmt(Kind::Update) {}
  Name target;  // table name or alias of a FROM source
  std::vector<Assignment> sets;
  std::vector<TableRef> from;
  ExprP where;
  ExprP top;
};

struct DeleteStmt : Stmt {
  DeleteStmt() : Stmt(Kind::Delete) {}
  Name target;
  std::vector<TableRef> from;
  ExprP where;
  ExprP top;
};

struct CreateTableStmt : Stmt {
  CreateTableStmt() : Stmt(Kind::CreateTable) {}
  Name table;
  std::vector<ColumnDef> columns;
  std::vector<std::string> primary_key;  // table-level PRIMARY KEY (cols)
  std::vector<std::vector<std::string>> uniques;
  std::string primary_key_name;
};

struct AlterTableAddStmt : Stmt {
  AlterTableAddStmt() : Stmt(Kind::AlterTableAdd) {}
  Name table;
  std::vector<ColumnDef> columns;
};

struct DropObjectStmt : Stmt {
  DropObjectStmt() : Stmt(Kind::DropObject) {}
  std::string what;  // TABLE, VIEW, PROCEDURE, INDEX (each name: the table's, then the index's)
  std::vector<Name> names;
  bool if_exists = false;
};

struct CreateViewStmt : Stmt {
  CreateViewStmt() : Stmt(Kind::CreateView) {}
  Name view;
  std::vector<std::string> column_names;
  std::shared_ptr<Select> select;
  bool or_alter = false;
};

struct Program;

struct CreateProcStmt : Stmt {
  CreateProcStmt() : Stmt(Kind::CreateProc) {}
  Name proc;
  std::vector<ProcParam> params;
  std::shared_ptr<Program> body;
  bool or_alter = false;
  bool alter = false;
};

// CREATE [NONCLUSTERED | CLUSTERED] INDEX name ON table (column [ASC | DESC], ...): an index
// of the store. INCLUDE, WHERE and WITH change nothing of what queries find, and are passed over.
struct CreateIndexStmt : Stmt {
  CreateIndexStmt() : Stmt(Kind::CreateIndex) {}
  std::string name;
  Name table;
  std::vector<OrderItem> columns;  // each a column name
};

struct TruncateStmt : Stmt {
  TruncateStmt() : Stmt(Kind::Truncate) {}
  Name table;
};

struct DeclareStmt : Stmt {
  DeclareStmt() : Stmt(Kind::Declare) {}
  struct Var {
    std::string name;
    TypeInfo type;
    ExprP init;
  };
  std::vector<Var> vars;
};

struct SetVarStmt : Stmt {
  SetVarStmt() : Stmt(Kind::SetVar) {}
  std::string var;
  std::string op;  // "=", "+=", "-=", "*=", "/="
  ExprP value;
};

struct SetOptionStmt : Stmt {
  SetOptionStmt() : Stmt(Kind::SetOption) {}
  std::vector<std::string> options;  // upper case
  std::string value;                 // ON, OFF, or the value (dmy, 1, -1)
};

struct UseStmt : Stmt {
  UseStmt() : Stmt(Kind::Use) {}
  std::string database;
};

// CREATE DATABASE name [COLLATE Czech_CI_AS] / DROP DATABASE [IF EXISTS] name
struct DatabaseStmt : Stmt {
  explicit DatabaseStmt(Kind k) : Stmt(k) {}
  std::string database;
  bool if_exists = false;
};

// Transaction and savepoint names are at most 32 characters: a longer one is refused, one in a
// variable is cut.
constexpr std::size_t kMaxTransactionName = 32;

// BEGIN TRAN[SACTION], COMMIT and ROLLBACK [TRAN[SACTION] | WORK], with an optional name;
// SAVE TRAN[SACTION] with a savepoint's name.
struct TransactionStmt : Stmt {
  enum class Op { Begin, Commit, Rollback, Save };
  TransactionStmt() : Stmt(Kind::Transaction) {}
  Op op = Op::Begin;
  std::string name;  // a name or a variable (@name); empty without one
};

struct IfStmt : Stmt {
  IfStmt() : Stmt(Kind::If) {}
  ExprP cond;
  StmtP then_branch;
  StmtP else_branch;
};

struct BlockStmt : Stmt {
  BlockStmt() : Stmt(Kind::Block) {}
  std::vector<StmtP> body;
};

struct WhileStmt : Stmt {
  WhileStmt() : Stmt(Kind::While) {}
  ExprP cond;
  StmtP body;
};

struct TryStmt : Stmt {
  TryStmt() : Stmt(Kind::Try) {}
  std::vector<StmtP> try_body;
  std::vector<StmtP> catch_body;
};

struct GotoStmt : Stmt {
  GotoStmt() : Stmt(Kind::Goto) {}
  std::string label;  // lower case
};

struct LabelStmt : Stmt {
  LabelStmt() : Stmt(Kind::Label) {}
  std::string label;  // lower case
};

struct ReturnStmt : Stmt {
  ReturnStmt() : Stmt(Kind::Return) {}
  ExprP value;
};

struct PrintStmt : Stmt {
  PrintStmt() : Stmt(Kind::Print) {}
  ExprP value;
};

struct RaiserrorStmt : Stmt {
  RaiserrorStmt() : Stmt(Kind::Raiserror) {}
  std::vector<ExprP> args;  // msg, severity, state, [format args]
};

struct ThrowStmt : Stmt {
  ThrowStmt() : Stmt(Kind::Throw) {}
  std::vector<ExprP> args;  // empty: rethrow in CATCH
};

struct ProcMeta;

struct ExecStmt : Stmt {
  ExecStmt() : Stmt(Kind::Exec) {}
  std::string return_var;  // EXEC @r = proc
  Name proc;
  std::vector<ExecArg> args;
  // The statements of sp_executesql or a prepared statement, run as a procedure of their own
  // instead of one looked up by `proc`.
  std::shared_ptr<const ProcMeta> dynamic;
};

// A parsed batch or procedure body: its statements, and the flat code the interpreter runs.
struct Instr {
  enum class Op { Run, Jump, JumpIfNot, Return };
  Op op = Op::Run;
  const Stmt* stmt = nullptr;  // Run; Return (ReturnStmt)
  const Expr* cond = nullptr;  // JumpIfNot
  int target = -1;
  int handler = -1;      // start of the CATCH that catches an error here, -1: none
  int catch_depth = 0;   // > 0 inside a CATCH block: ERROR_MESSAGE() and friends answer
  int line = 1;
};

struct Program {
  std::vector<StmtP> statements;
  std::vector<Instr> code;
};

}  // namespace erpsim
