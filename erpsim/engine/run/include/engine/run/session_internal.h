// What the session's source files share: how a running batch unwinds, and a value's text.
#pragma once

#include <memory>
#include <string>
#include <variant>

#include "engine/front/ast.h"
#include "engine/values/types.h"

namespace erpsim {

// The error was reported; the whole batch ends.
struct BatchAbort {};
// The error was reported; the running procedure ends and its caller goes on.
struct ScopeAbort {
  int number;
};
// The client cancelled the batch.
struct Cancelled {};

// Whether an expression or a query reads the store's data or catalog; one that does not runs
// while another session's transaction holds the store (interpreter.cpp).
bool reads_store(const Expr& e);
bool reads_store(const Select& s);

// "a.b..c" -> parts, as OBJECT_ID and remote procedure calls name objects.
Name parse_object_text(const std::string& text);

// The statements of sp_executesql (or a prepared statement) and their parameter definitions,
// as a nameless procedure (run_rpc.cpp).
std::shared_ptr<const ProcMeta> dynamic_procedure(const std::string& definitions, const std::string& sql);

inline StatementKind statement_kind(Stmt::Kind kind) {
  switch (kind) {
    case Stmt::Kind::Select: return StatementKind::Select;
    case Stmt::Kind::Insert: return StatementKind::Insert;
    case Stmt::Kind::Update: return StatementKind::Update;
    case Stmt::Kind::Delete: return StatementKind::Delete;
    default: return StatementKind::Other;
  }
}

inline std::string text_of(const Value& v) {
  if (auto* s = std::get_if<std::string>(&v)) return *s;
  if (auto* i = std::get_if<std::int64_t>(&v)) return std::to_string(*i);
  if (auto* d = std::get_if<double>(&v)) return format_float(*d);
  return "";
}

}  // namespace erpsim
