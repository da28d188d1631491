// Owners of SQLite handles, and the conversion of SQLite's failures into SQL Server errors.
#pragma once

#include <sqlite3.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/values/types.h"

namespace erpsim {

struct SqliteCloser {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
  void operator()(sqlite3_stmt* st) const { sqlite3_finalize(st); }
};
using SqliteDb = std::unique_ptr<sqlite3, SqliteCloser>;
using SqliteStmt = std::unique_ptr<sqlite3_stmt, SqliteCloser>;

// Opens the store's database (empty file name: in memory) and registers erpsim's functions
// and collation. Throws std::runtime_error.
SqliteDb open_database(const std::string& file);

// Prepares `sql` and binds `params` (?1, ?2, ...). Throws SqlError.
SqliteStmt prepare(sqlite3* db, const std::string& sql, const std::vector<Value>& params);

// The SQL Server error for the last failure on `db` (a T-SQL error raised by one of erpsim's
// functions, a constraint violation, or SQLite's own message).
SqlError last_error(sqlite3* db);

// Runs a statement that returns no rows; returns the changed row count. Throws SqlError.
std::int64_t run(sqlite3* db, const std::string& sql, const std::vector<Value>& params = {});

// The value of a result column, or of a function's argument, as the engine holds it.
Value column_value(sqlite3_stmt* st, int i);
Value value_of(sqlite3_value* v);

// Registers tsql_* functions and the TSQL collation (functions.cpp), among them the text
// functions (text_functions.cpp) and FORMATMESSAGE's (message_function.cpp).
void register_functions(sqlite3* db);
void register_text_functions(sqlite3* db);
void register_message_function(sqlite3* db);
// The text a function puts into sqlite3_result_error so that last_error() gets the SqlError back.
std::string encode_error(const SqlError& e);

}  // namespace erpsim
