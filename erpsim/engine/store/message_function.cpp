// FORMATMESSAGE as an SQLite function: tsql_formatmessage(format, type, value, type, value,
// ...), each argument's T-SQL type packed before it.

#include <vector>

#include "engine/values/message_format.h"
#include "engine/store/function_calls.h"
#include "engine/store/sqlite_db.h"

namespace erpsim {

namespace {

void fn_formatmessage(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_null(ctx);
  try {
    std::vector<MessageArgument> args;
    for (int i = 1; i + 1 < argc; i += 2) args.push_back({value_of(argv[i + 1]), unpack_type(sqlite3_value_int64(argv[i]))});
    const auto* format = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    const std::string text = format_message(std::string_view(format, static_cast<std::size_t>(sqlite3_value_bytes(argv[0]))), args);
    result_text(ctx, text);
  } catch (const SqlError& e) {
    set_error(ctx, e);
  }
}

}  // namespace

void register_message_function(sqlite3* db) {
  sqlite3_create_function_v2(db, "tsql_formatmessage", -1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, fn_formatmessage,
                             nullptr, nullptr, nullptr);
}

}  // namespace erpsim
