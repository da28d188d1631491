// The expressions and queries of erpsim's syntax tree (ast.h holds its statements), as the
// parser builds them.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/values/types.h"

namespace erpsim {

struct Select;
struct Expr;
using ExprP = std::unique_ptr<Expr>;

// A multi-part object or column name: [db].[schema].[name] or [alias].[column].
using Name = std::vector<std::string>;

struct Expr {
  enum class Kind {
    Null, Integer, Decimal, Float, Money, String, HexLiteral,
    Variable,    // text: "@x"
    Global,      // text: "@@ERROR" (upper case)
    Column,      // name
    Star,        // COUNT(*)
    Unary,       // op "-", "+", "~", "NOT"; args[0]
    Binary,      // op "+", "-", "*", "/", "%", "=", "<>", "<", ">", "<=", ">=", "AND", "OR"; args[0..1]
    Function,    // text: upper-case name; args; distinct for aggregates
    Cast,        // args[0]; cast_type; style (CONVERT's third argument) in args[1]
    Case,        // args: [operand] when, then, ..., [else]; has_operand, has_else
    Subquery,    // select
    Exists,      // select; negated
    InList,      // args[0] IN args[1..]; negated
    InSubquery,  // args[0] IN select; negated
    Between,     // args[0] BETWEEN args[1] AND args[2]; negated
    Like,        // args[0] LIKE args[1]; negated
    IsNull,      // args[0] IS NULL; negated
  };
  Kind kind = Kind::Null;
  int line = 1;
  std::string text;  // literal text (strings unquoted), variable or function name, operator
  bool unicode = false;  // N'...' literal
  Name name;
  std::vector<ExprP> args;
  std::shared_ptr<Select> select;
  TypeInfo cast_type;
  bool negated = false;
  bool distinct = false;
  bool has_operand = false;
  bool has_else = false;
};

struct SelectItem {
  ExprP expr;            // null for * and alias.*
  std::string alias;     // AS name
  bool star = false;
  std::string star_source;  // alias of alias.*
  std::string assign_to;    // "@v" of SELECT @v = expr
};

struct TableRef {
  enum class Join { First, Inner, Left, Right, Full, Cross };
  Join join = Join::First;
  Name name;                       // empty for a derived table
  std::shared_ptr<Select> derived;
  std::string alias;
  ExprP on;
  int line = 1;
};

struct OrderItem {
  ExprP expr;
  bool desc = false;
};

struct Select {
  int line = 1;
  bool distinct = false;
  ExprP top;
  std::vector<SelectItem> items;
  std::vector<TableRef> from;
  ExprP where;
  std::vector<ExprP> group_by;
  ExprP having;
  std::vector<OrderItem> order_by;
  bool for_xml = false;
  std::string xml_row;  // PATH('x'); empty for PATH('')
};

}  // namespace erpsim
