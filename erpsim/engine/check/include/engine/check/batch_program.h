// The T-SQL front end: a batch's text becomes checked statements and flat code, in stages
// lexer.h (tokens), grammar.h (syntax tree), checker.h (compile-time checks), compiler.h
// (flat code). The interpreter (session.h) runs the result.
#pragma once

#include <memory>
#include <string_view>

#include "engine/front/ast.h"

namespace erpsim {

// Parses and checks a whole batch (or a procedure body): syntax, declared variables, labels.
// Throws SqlError with compile_time set; the batch must then not run at all.
std::shared_ptr<Program> parse_batch(std::string_view sql);

// The statements of sp_executesql or sp_prepare, with the parameters their definition text
// declares ("@a int, @b nvarchar(10) OUTPUT"; may be empty), as a nameless procedure: the one
// CreateProcStmt of the program returned. Throws as parse_batch does.
std::shared_ptr<Program> parse_dynamic_sql(std::string_view parameters, std::string_view sql);

}  // namespace erpsim
