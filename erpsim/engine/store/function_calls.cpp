// Argument and result helpers of erpsim's SQLite functions.
#include "engine/store/function_calls.h"

#include "engine/store/sqlite_db.h"

namespace erpsim {

void set_result(sqlite3_context* ctx, const Value& v) {
  if (auto* i = std::get_if<std::int64_t>(&v))
    sqlite3_result_int64(ctx, *i);
  else if (auto* d = std::get_if<double>(&v))
    sqlite3_result_double(ctx, *d);
  else if (auto* s = std::get_if<std::string>(&v))
    sqlite3_result_text(ctx, s->data(), static_cast<int>(s->size()), SQLITE_TRANSIENT);
  else if (auto* b = std::get_if<Bytes>(&v))
    sqlite3_result_blob(ctx, b->data(), static_cast<int>(b->size()), SQLITE_TRANSIENT);
  else
    sqlite3_result_null(ctx);
}

void result_text(sqlite3_context* ctx, const std::string& s) {
  sqlite3_result_text(ctx, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
}

void set_error(sqlite3_context* ctx, const SqlError& e) {
  const std::string text = encode_error(e);
  sqlite3_result_error(ctx, text.c_str(), static_cast<int>(text.size()));
}

bool any_null(int argc, sqlite3_value** argv) {
  for (int i = 0; i < argc; ++i)
    if (sqlite3_value_type(argv[i]) == SQLITE_NULL) return true;
  return false;
}

std::string text_arg(sqlite3_value* v) {
  const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(v));
  return p ? std::string(p, static_cast<std::size_t>(sqlite3_value_bytes(v))) : std::string();
}

std::optional<Decimal> decimal_arg(sqlite3_value* v) {
  switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER: return Decimal{sqlite3_value_int64(v), 0};
    case SQLITE_FLOAT: {
      const Value d = convert_value(sqlite3_value_double(v), float_type(), decimal_type(38, 10));
      return parse_decimal(std::get<std::string>(d));
    }
    case SQLITE_TEXT: return parse_decimal(text_arg(v));
    default: return std::nullopt;
  }
}

bool unicode_arg(int argc, sqlite3_value** argv) { return sqlite3_value_int(argv[argc - 1]) != 0; }

SqlError not_a_number() { return SqlError(8114, "Error converting data type nvarchar to numeric."); }

void register_scalar_functions(sqlite3* db, std::span<const ScalarFunction> functions) {
  for (const ScalarFunction& f : functions) {
    sqlite3_create_function_v2(db, f.name, f.argc, SQLITE_UTF8 | (f.deterministic ? SQLITE_DETERMINISTIC : 0), nullptr, f.call,
                               nullptr, nullptr, nullptr);
  }
}

}  // namespace erpsim
