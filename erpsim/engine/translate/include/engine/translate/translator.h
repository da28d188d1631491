// Turns data statements and expressions of the syntax tree into SQLite SQL with bound
// parameters, resolving names against the catalog and inferring the T-SQL type of every
// expression (result columns carry them; `+`, comparisons and conversions depend on them).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/store/catalog.h"

namespace erpsim {

struct Variable {
  TypeInfo type;
  Value value;
};

struct SessionOptions {
  bool nocount = false;
  bool xact_abort = false;
  bool concat_null_yields_null = true;
  bool ansi_warnings = true;
  bool fmtonly = false;  // SELECTs describe their columns only; data statements do not run
  int lock_timeout = -1;  // SET LOCK_TIMEOUT, milliseconds; -1 waits without limit
  DateFormat dateformat = DateFormat::mdy;
};

// What a translation needs from the running session. Lookups return null when nothing is found.
class TranslateEnv {
 public:
  virtual ~TranslateEnv() = default;
  virtual const Variable* variable(const std::string& name) const = 0;
  virtual std::shared_ptr<TableMeta> find_object(const Name& name) const = 0;
  // @@ERROR, @@ROWCOUNT ...; throws SqlError for unsupported ones.
  virtual Value global(const std::string& name, TypeInfo& type) const = 0;
  // Functions answered by the session: OBJECT_ID, COLUMNPROPERTY, APP_NAME, DB_NAME,
  // SCOPE_IDENTITY, ERROR_MESSAGE and friends.
  virtual Value session_function(const std::string& name, const std::vector<Value>& args, TypeInfo& type) const = 0;
  virtual const SessionOptions& options() const = 0;
  // Throws SqlError when the login may not use `object` so ("SELECT", "INSERT", ...).
  virtual void check_permission(const TableMeta& /*object*/, std::string_view /*permission*/) const {}
  virtual std::string database_name() const = 0;
};

struct Typed {
  std::string sql;
  TypeInfo type;
  bool null_literal = false;
  bool nullable = true;
  std::string name;              // column name for a bare column reference
  const Expr* literal = nullptr;  // set for string literals (folded where a date is compared)
  std::string unchecked_integer;  // integer arithmetic: its SQL before the range check
};

struct Source {
  std::string alias;      // lower case
  std::string sql_alias;  // as emitted
  std::vector<ColumnMeta> columns;
};

struct Scope {
  std::vector<Source> sources;
  const Scope* outer = nullptr;
};

struct SelectSql {
  std::string sql;
  std::vector<ColumnMeta> columns;
  std::vector<std::string> assign_to;  // per column, "@v" of SELECT @v = ...
};

struct DmlSql {
  std::string sql;
  std::shared_ptr<TableMeta> table;
};

class Translator {
 public:
  explicit Translator(const TranslateEnv& env) : env_(env) {}

  std::vector<Value> params;

  Typed expr(const Expr& e, const Scope* scope);
  // A SELECT; `numbered` names the output columns "c0", "c1", ... for an enclosing query.
  SelectSql select(const Select& s, const Scope* outer, bool numbered = false);
  DmlSql insert(const InsertStmt& s);
  DmlSql update(const UpdateStmt& s);
  DmlSql del(const DeleteStmt& s);
  // The SQL that converts `v` to `to` (nothing added when no conversion is needed), as CAST
  // or CONVERT does when `asked_for`, else as an implicit conversion.
  std::string convert(const Typed& v, const TypeInfo& to, bool to_column, int style = 0, bool asked_for = false);
  std::shared_ptr<TableMeta> resolve_table(const Name& name, int line);

 private:
  const TranslateEnv& env_;

  std::string param(Value v);
  // Expressions by kind (translate_expressions.cpp).
  Typed literal(const Expr& e);
  Typed reference(const Expr& e);  // variables and @@globals
  Typed cast(const Expr& e, const Scope* scope);
  Typed case_of(const Expr& e, const Scope* scope);
  Typed subquery(const Expr& e, const Scope* scope);   // scalar, EXISTS, IN (SELECT ...)
  Typed predicate(const Expr& e, const Scope* scope);  // IN (list), BETWEEN, LIKE, IS NULL
  // Function calls by family (translate_functions.cpp).
  Typed function(const Expr& e, const Scope* scope);
  Typed aggregate(const Expr& e, const std::vector<Typed>& args);
  Typed null_function(const std::string& f, std::vector<Typed>& args);
  Typed text_function(const std::string& f, std::vector<Typed>& args);
  Typed formatted_message(const Expr& e, const std::vector<Typed>& args);
  Typed session_call(const Expr& e);
  // Operators (translate_operators.cpp). Concatenation joins two texts (or a text and NULL);
  // arithmetic takes the operands of + - * / % with texts converted to the other's type.
  Typed unary(const Expr& e, const Scope* scope);
  Typed binary(const Expr& e, const Scope* scope);
  Typed concatenation(const Typed& a, const Typed& b);
  Typed arithmetic(const std::string& op, Typed& a, Typed& b);
  Typed day_arithmetic(const std::string& op, Typed& a, Typed& b, int line);
  // Brings two operands of a comparison to a common type; returns the collation suffix.
  std::string coerce_pair(Typed& a, Typed& b);
  Typed column(const Expr& e, const Scope* scope);
  Value constant(const Expr& e);
  std::string for_xml(const Select& s, const Scope* outer);
  Scope from_scope(const std::vector<TableRef>& from, const Scope* outer, std::string& sql);
  // SELECT's parts (translate_queries.cpp): every column of the select list into `out`, with
  // its SQL returned; an ORDER BY term, which may name a column of that list by its alias.
  std::vector<std::string> select_list(const Select& s, const Scope& scope, SelectSql& out);
  std::string order_term(const Expr& e, const Scope& scope, const SelectSql& out, const std::vector<std::string>& item_sql);
  std::string assignment_value(const Typed& v, const ColumnMeta& col);
  // INSERT's parts (translate_data_changes.cpp): a column's default as SQL, the rows of
  // INSERT ... SELECT and of INSERT ... VALUES, each followed by the defaults of `defaults`.
  std::string default_sql(const ColumnMeta& col);
  std::string insert_select(const Select& select_stmt, const TableMeta& t, const std::vector<std::size_t>& cols,
                            const std::vector<std::size_t>& defaults);
  std::string insert_values(const InsertStmt& s, const TableMeta& t, const std::vector<std::size_t>& cols,
                            const std::vector<std::size_t>& defaults);
  // UPDATE's parts: the FROM list without the target (`target`: the name it goes by), its
  // items added to `scope`; the SET list.
  std::string update_sources(const std::vector<TableRef>& from, const std::string& target, Scope& scope);
  std::string update_sets(const UpdateStmt& s, const TableMeta& table, const Scope& scope);
};

std::string quote_name(std::string_view name);
std::string quote_string(std::string_view s);
std::string name_text(const Name& n);
// Error 207 for a column name that names no column in reach; it ends the running procedure.
SqlError invalid_column(const std::string& name);
// " COLLATE TSQL" for texts, " COLLATE TSQLDEC" for decimals: how values of t compare and sort.
std::string order_collation(const TypeInfo& t);
// The SQLite column type (affinity, and the TSQL collation for texts) of a T-SQL type.
std::string sqlite_type(const TypeInfo& t);

}  // namespace erpsim
