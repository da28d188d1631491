// The recursive-descent parser of erpsim's T-SQL subset: one method per rule of the grammar,
// spread over parse_statements.cpp, parse_control_flow.cpp, parse_definitions.cpp,
// parse_types.cpp, parse_queries.cpp and parse_expressions.cpp by what they parse. It builds
// the syntax tree only; checks and flat code come after (checker.h, compiler.h).
#pragma once

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/front/ast.h"
#include "engine/front/lexer.h"

namespace erpsim {

// Words that cannot be an alias or a column name without brackets (`upper`: upper case).
bool is_reserved_word(std::string_view upper);
// Built-in functions of the subset; others are refused by name.
bool is_known_function(std::string_view upper);

class Parser {
 public:
  // How deep statements, subqueries and expressions may nest (operator chains count one level
  // per operator: they make trees as deep). Every later stage walks the tree recursively, so
  // the parser refuses deeper text with error 191 instead of letting a stage exhaust the stack.
  static constexpr int kMaxDepth = 256;

  explicit Parser(std::vector<Token> tokens) : t_(std::move(tokens)) {}
  std::vector<StmtP> statements_until_end();
  // "@a int, @b nvarchar(10) OUTPUT": the parameters of a procedure, or of sp_executesql.
  std::vector<ProcParam> parameter_definitions();
  bool at_end() const { return cur().kind == Token::Kind::End; }
  void expect_end() const {
    if (!at_end()) fail();
  }
  // Throws a syntax error for a THROW after a statement not ended by ";".
  void check_throw_follows(bool terminated) const;
  ExprP expr();

 private:
  std::vector<Token> t_;
  std::size_t p_ = 0;
  int depth_ = 0;

  // Levels of nesting counted by deeper(), for as long as it lives.
  class Depth {
   public:
    explicit Depth(Parser& parser) : parser_(parser) {}
    Depth(const Depth&) = delete;
    Depth& operator=(const Depth&) = delete;
    ~Depth() { parser_.depth_ -= levels_; }
    void deeper();

   private:
    Parser& parser_;
    int levels_ = 0;
  };
  const Token& cur() const { return t_[p_]; }
  const Token& peek(std::size_t n = 1) const { return t_[std::min(p_ + n, t_.size() - 1)]; }
  bool at(std::string_view kw) const { return cur().is(kw); }
  bool at_op(std::string_view o) const { return cur().op(o); }
  bool accept(std::string_view kw);
  bool accept_op(std::string_view o);
  [[noreturn]] void fail() const;
  void expect(std::string_view kw);
  void expect_op(std::string_view o);
  bool at_name() const;
  std::string name_part();
  // a.b.c, also a..c (empty schema)
  Name dotted_name();
  bool at_label() const;
  bool at_alias() const { return at_name() && !peek().op(":") && !peek().op("("); }
  StmtP statement(bool first_in_batch);
  StmtP parenthesised_select();
  // IF, WHILE, BEGIN, BREAK, CONTINUE, GOTO, RETURN, PRINT, RAISERROR, THROW; null for any
  // other word.
  StmtP flow_statement();
  StmtP if_statement();
  StmtP while_statement();
  StmtP return_statement();
  StmtP raiserror();
  StmtP throw_statement();
  // The statement an IF, ELSE or WHILE governs.
  StmtP body_statement();
  StmtP begin();
  StmtP transaction(TransactionStmt::Op op);
  std::vector<StmtP> block_until_end();
  std::unique_ptr<ExecStmt> exec();
  bool exec_arg_start() const;
  ExprP exec_value();
  StmtP declare();
  StmtP set();
  StmtP isolation_level(std::unique_ptr<SetOptionStmt> s);
  StmtP drop();
  StmtP create_or_alter(bool first_in_batch);
  StmtP create_database(int line);
  // After CREATE [OR ALTER] VIEW.
  StmtP create_view(bool or_alter);
  StmtP create_index();
  void skip_parenthesised();
  StmtP create_proc(bool or_alter, bool alter);
  ExprP exec_value_or_word();
  StmtP create_table();
  void table_constraint(CreateTableStmt& ct);
  std::vector<std::string> column_list();
  ColumnDef column_def();
  // A small unsigned integer token (lengths, precisions, scales).
  int small_int();
  std::string signed_integer();
  StmtP alter_table();
  TypeInfo type(bool in_cast);
  // A type's arguments after its name (parse_types.cpp): decimal's precision and scale,
  // float's bits, the fractional seconds' digits, a text's or binary's length or MAX.
  TypeInfo decimal_type_arguments();
  TypeInfo float_type_argument();
  TypeInfo fractional_seconds(SqlType type);
  TypeInfo sized_type(SqlType type, int default_length, bool allow_max);
  ExprP top();
  std::shared_ptr<Select> select();
  SelectItem select_item();
  std::vector<TableRef> table_refs();
  TableRef table_source(TableRef::Join j);
  void table_hints();
  StmtP insert();
  StmtP update();
  StmtP del();
  ExprP make(Expr::Kind k, int line);
  ExprP binary(std::string op, ExprP a, ExprP b);
  ExprP and_expr();
  ExprP not_expr();
  ExprP predicate();
  // Consumes a comparison operator and returns it as T-SQL's own ("!=" is "<>"); "" for none.
  std::string comparison_operator();
  // After [NOT] IN, LIKE or BETWEEN, with `a` the value tested.
  ExprP in_predicate(ExprP a, int line);
  ExprP like_predicate(ExprP a, int line);
  ExprP between_predicate(ExprP a, int line);
  ExprP additive();
  ExprP multiplicative();
  ExprP unary();
  ExprP primary();
  // A number, string or binary literal.
  ExprP literal();
  ExprP parenthesised();
  // NULL, CASE, CAST, CONVERT, a function call or a column name.
  ExprP word_primary();
  ExprP case_expr();
  ExprP trim_call();
};

}  // namespace erpsim
