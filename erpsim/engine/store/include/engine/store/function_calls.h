// What erpsim's SQLite functions (functions.cpp, text_functions.cpp, message_function.cpp)
// share: reading their arguments, setting their results, and handing a T-SQL error back
// through SQLite so that last_error() finds it again. No exception may leave a function that
// SQLite calls: guarded() turns one into the function's error.
#pragma once

#include <sqlite3.h>

#include <exception>
#include <optional>
#include <span>
#include <string>

#include "engine/values/decimal.h"
#include "engine/values/types.h"

namespace erpsim {

// The function's result: a value as the engine holds it, a text, or an error.
void set_result(sqlite3_context* ctx, const Value& v);
void result_text(sqlite3_context* ctx, const std::string& s);
void set_error(sqlite3_context* ctx, const SqlError& e);

// Whether any of the first `argc` arguments is NULL.
bool any_null(int argc, sqlite3_value** argv);
// The argument's text (empty for NULL).
std::string text_arg(sqlite3_value* v);
// The argument as an exact decimal; nullopt for NULL, a blob or a text that is no number.
std::optional<Decimal> decimal_arg(sqlite3_value* v);
// Text functions take the text's Unicode flag as their last argument: it decides the units.
bool unicode_arg(int argc, sqlite3_value** argv);

// 8114, as SQL Server refuses a text that is no number in arithmetic.
SqlError not_a_number();

// Runs f, turning what it throws into the function's error.
template <typename F>
void guarded(sqlite3_context* ctx, F&& f) {
  try {
    f();
  } catch (const SqlError& e) {
    set_error(ctx, e);
  } catch (const std::exception& e) {
    set_error(ctx, SqlError(50000, e.what()));
  }
}

// A function of one row's values, as SQLite registers it.
struct ScalarFunction {
  const char* name;
  int argc;  // -1: any number of arguments
  void (*call)(sqlite3_context*, int, sqlite3_value**);
  bool deterministic;
};
void register_scalar_functions(sqlite3* db, std::span<const ScalarFunction> functions);

}  // namespace erpsim
