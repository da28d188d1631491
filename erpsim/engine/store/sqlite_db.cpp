// SQLite statements and errors, as the engine uses them.

#include "engine/store/sqlite_db.h"

#include <cstring>
#include <stdexcept>

namespace erpsim {

namespace {
constexpr std::string_view kErrorMark = "\x01tsql|";
}

SqliteDb open_database(const std::string& file) {
  sqlite3* raw = nullptr;
  const int rc = sqlite3_open_v2(file.empty() ? ":memory:" : file.c_str(), &raw,
                                 SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  SqliteDb db(raw);
  if (rc != SQLITE_OK)
    throw std::runtime_error("cannot open the store " + file + ": " + (raw ? sqlite3_errmsg(raw) : "out of memory"));
  sqlite3_extended_result_codes(raw, 1);
  register_functions(raw);
  // The store is a test double: durability across crashes is not worth an fsync per statement.
  for (const char* pragma : {"PRAGMA journal_mode=MEMORY", "PRAGMA synchronous=OFF", "PRAGMA temp_store=MEMORY",
                             "PRAGMA cache_size=-65536"}) {
    char* err = nullptr;
    if (sqlite3_exec(raw, pragma, nullptr, nullptr, &err) != SQLITE_OK) {
      std::string msg = err ? err : "?";
      sqlite3_free(err);
      throw std::runtime_error("cannot set up the store: " + msg);
    }
  }
  return db;
}

std::string encode_error(const SqlError& e) {
  return std::string(kErrorMark) + std::to_string(e.number) + std::string("|") + std::to_string(e.severity) + "|" +
         std::to_string(e.state) + "|" + e.what();
}

SqlError last_error(sqlite3* db) {
  const std::string msg = sqlite3_errmsg(db);
  if (msg.rfind(kErrorMark, 0) == 0) {
    std::size_t p = kErrorMark.size();
    auto field = [&]() {
      const std::size_t bar = msg.find('|', p);
      const int v = std::stoi(msg.substr(p, bar - p));
      p = bar + 1;
      return v;
    };
    const int number = field();
    const int severity = field();
    const int state = field();
    return SqlError(number, msg.substr(p), severity, state);
  }
  const int code = sqlite3_extended_errcode(db);
  auto table_column = [&](std::string& table, std::string& column) {
    const auto colon = msg.find(": ");
    std::string rest = colon == std::string::npos ? "" : msg.substr(colon + 2);
    const auto comma = rest.find(',');
    if (comma != std::string::npos) rest = rest.substr(0, comma);
    const auto dot = rest.find('.');
    table = dot == std::string::npos ? rest : rest.substr(0, dot);
    column = dot == std::string::npos ? "" : rest.substr(dot + 1);
    // Temporary tables carry a session suffix in SQLite.
    const auto mark = table.find("__s");
    if (!table.empty() && table[0] == '#' && mark != std::string::npos) table = table.substr(0, mark);
  };
  if (code == SQLITE_CONSTRAINT_NOTNULL) {
    std::string table, column;
    table_column(table, column);
    return SqlError(515, "Cannot insert the value NULL into column '" + column + "', table '" +
                             (table.rfind("#", 0) == 0 ? "tempdb.dbo." : "ERP.dbo.") + table +
                             "'; column does not allow nulls. INSERT fails.");
  }
  if (code == SQLITE_CONSTRAINT_PRIMARYKEY || code == SQLITE_CONSTRAINT_UNIQUE) {
    std::string table, column;
    table_column(table, column);
    SqlError e(2627, std::string("Violation of ") + (code == SQLITE_CONSTRAINT_PRIMARYKEY ? "PRIMARY KEY" : "UNIQUE KEY") +
                         " constraint 'PK_" + table + "'. Cannot insert duplicate key in object 'dbo." + table + "'.",
               14, 1);
    const auto colon = msg.find(": ");
    if (colon != std::string::npos) e.detail = msg.substr(colon + 2);
    return e;
  }
  if (msg.rfind("no such column: ", 0) == 0) {
    SqlError e(207, "Invalid column name '" + msg.substr(16) + "'.");
    e.aborts_scope = true;
    return e;
  }
  // SQLite's own nesting limits, met by the SQL a deep (but admitted) T-SQL text becomes.
  if (msg == "parser stack overflow" || msg.rfind("Expression tree is too large", 0) == 0)
    return SqlError(191, "Some part of your SQL statement is nested too deeply. Rewrite the query or break it up into smaller queries.", 15);
  return SqlError(50000, "erpsim store error: " + msg);
}

SqliteStmt prepare(sqlite3* db, const std::string& sql, const std::vector<Value>& params) {
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &raw, nullptr) != SQLITE_OK) throw last_error(db);
  SqliteStmt st(raw);
  for (std::size_t i = 0; i < params.size(); ++i) {
    const int n = static_cast<int>(i + 1);
    const Value& v = params[i];
    if (auto* x = std::get_if<std::int64_t>(&v))
      sqlite3_bind_int64(raw, n, *x);
    else if (auto* d = std::get_if<double>(&v))
      sqlite3_bind_double(raw, n, *d);
    else if (auto* s = std::get_if<std::string>(&v))
      sqlite3_bind_text(raw, n, s->data(), static_cast<int>(s->size()), SQLITE_TRANSIENT);
    else if (auto* b = std::get_if<Bytes>(&v))
      sqlite3_bind_blob(raw, n, b->data(), static_cast<int>(b->size()), SQLITE_TRANSIENT);
    else
      sqlite3_bind_null(raw, n);
  }
  return st;
}

std::int64_t run(sqlite3* db, const std::string& sql, const std::vector<Value>& params) {
  SqliteStmt st = prepare(db, sql, params);
  int rc;
  while ((rc = sqlite3_step(st.get())) == SQLITE_ROW) {
  }
  if (rc != SQLITE_DONE) throw last_error(db);
  return sqlite3_changes64(db);
}

Value column_value(sqlite3_stmt* st, int i) { return value_of(sqlite3_column_value(st, i)); }

Value value_of(sqlite3_value* v) {
  switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER: return static_cast<std::int64_t>(sqlite3_value_int64(v));
    case SQLITE_FLOAT: return sqlite3_value_double(v);
    case SQLITE_TEXT:
      return std::string(reinterpret_cast<const char*>(sqlite3_value_text(v)), static_cast<std::size_t>(sqlite3_value_bytes(v)));
    case SQLITE_BLOB: {
      const auto* p = static_cast<const std::uint8_t*>(sqlite3_value_blob(v));
      return Bytes(p, p + sqlite3_value_bytes(v));
    }
    default: return {};
  }
}

}  // namespace erpsim
