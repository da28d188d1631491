// Running SELECT, INSERT, UPDATE and DELETE through SQLite and streaming their rows to the client.

#include "engine/run/session.h"

#include "engine/run/session_internal.h"

namespace erpsim {

namespace {

ColumnInfo column_info(const ColumnMeta& c) {
  ColumnInfo i;
  i.name = c.name;
  i.type = c.type.type;
  i.length = c.type.length;
  i.max_length = c.type.max_length;
  i.precision = c.type.precision;
  i.scale = c.type.scale;
  if (i.type == SqlType::Money) i.precision = 19, i.scale = 4;
  if (i.type == SqlType::SmallMoney) i.precision = 10, i.scale = 4;
  i.nullable = c.nullable;
  return i;
}

// A result column's value as the protocol layer wants it for the column's type. Text and bytes
// are borrowed from SQLite's row, valid until the next step; a value that had to be converted
// is kept in `converted`.
ValueView output_value(sqlite3_stmt* st, int i, const TypeInfo& t, Value& converted) {
  // One call that takes the connection's mutex; the value calls below take none.
  sqlite3_value* v = sqlite3_column_value(st, i);
  const int kind = sqlite3_value_type(v);
  if (kind == SQLITE_NULL) return {};
  switch (t.type) {
    case SqlType::TinyInt:
    case SqlType::SmallInt:
    case SqlType::Int:
    case SqlType::BigInt:
    case SqlType::Bit:
      if (kind == SQLITE_INTEGER) return static_cast<std::int64_t>(sqlite3_value_int64(v));
      // SQLite turns integer arithmetic that leaves 64 bits into a float: refused as
      // SQL Server refuses the overflow (8115), not cast (undefined beyond the range).
      if (kind == SQLITE_FLOAT) converted = integer_result(Value{sqlite3_value_double(v)}, t);
      else converted = convert_value(column_value(st, i), varchar_type(0, true), t);
      return view_of(converted);
    case SqlType::Decimal:
    case SqlType::Money:
    case SqlType::SmallMoney:
      // Exact text; the protocol layer reads it as it is.
      if (kind == SQLITE_TEXT) break;
      converted = column_value(st, i);
      return view_of(converted);
    case SqlType::Real:
    case SqlType::Float:
      return sqlite3_value_double(v);
    case SqlType::VarBinary:
      if (kind == SQLITE_BLOB) {
        const auto* bytes = static_cast<const std::uint8_t*>(sqlite3_value_blob(v));
        return std::span<const std::uint8_t>(bytes, static_cast<std::size_t>(sqlite3_value_bytes(v)));
      }
      converted = convert_value(column_value(st, i), varchar_type(0, false), t);
      return view_of(converted);
    default:
      break;  // any storage class reads as its text
  }
  const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(v));
  return std::string_view(text, static_cast<std::size_t>(sqlite3_value_bytes(v)));
}

}  // namespace

void SqlSession::run_select(const SelectStmt& s, Frame& frame) {
  if (s.select->for_xml) throw unsupported("FOR XML outside a subquery", s.line);
  auto lock = enter_store(reading_if(reads_store(*s.select)));
  Translator tr(*this);
  SelectSql q = tr.select(*s.select, nullptr);
  const std::size_t assigns = static_cast<std::size_t>(
      std::count_if(q.assign_to.begin(), q.assign_to.end(), [](const std::string& a) { return !a.empty(); }));
  if (assigns != 0 && assigns != q.columns.size()) {
    throw SqlError(141, "A SELECT statement that assigns a value to a variable must not be combined with data-retrieval operations.", 15);
  }
  SqliteStmt st = prepare(store_.db.get(), q.sql, tr.params);
  if (options_.fmtonly) {
    // Clients ask for a query's columns this way (freebcp before queryout): describe, do not run.
    if (!assigns) {
      std::vector<ColumnInfo> cols;
      for (const auto& c : q.columns) cols.push_back(column_info(c));
      sink_->begin_rows(cols);
      sink_->statement_done(std::nullopt, in_proc(), StatementKind::Select);
    }
    return;
  }
  std::int64_t rows = 0;
  int rc;
  if (assigns) {
    while ((rc = sqlite3_step(st.get())) == SQLITE_ROW) {
      for (std::size_t i = 0; i < q.columns.size(); ++i)
        assign(frame, q.assign_to[i], column_value(st.get(), static_cast<int>(i)), q.columns[i].type);
      ++rows;
    }
  } else {
    std::vector<ColumnInfo> cols;
    for (const auto& c : q.columns) cols.push_back(column_info(c));
    sink_->begin_rows(cols);
    std::vector<Value> converted(q.columns.size());
    std::vector<ValueView> values(q.columns.size());
    while ((rc = sqlite3_step(st.get())) == SQLITE_ROW) {
      for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = output_value(st.get(), static_cast<int>(i), q.columns[i].type, converted[i]);
      sink_->row(values);
      if ((++rows & 1023) == 0 && sink_->cancelled()) throw Cancelled{};
    }
  }
  if (rc != SQLITE_DONE) throw last_error(store_.db.get());
  rowcount_ = rows;
  if (!(assigns && options_.nocount && in_proc()))
    sink_->statement_done(options_.nocount ? std::nullopt : std::optional<std::int64_t>(rows), in_proc(),
                          StatementKind::Select);
}

void SqlSession::run_dml(const Stmt& s, Frame& frame) {
  auto lock = enter_store(StoreUse::Write);
  check_write();
  Translator tr(*this);
  DmlSql d;
  bool inserting = false;
  if (s.kind == Stmt::Kind::Insert) {
    d = tr.insert(static_cast<const InsertStmt&>(s));
    inserting = true;
  } else if (s.kind == Stmt::Kind::Update) {
    d = tr.update(static_cast<const UpdateStmt&>(s));
  } else if (s.kind == Stmt::Kind::Delete) {
    d = tr.del(static_cast<const DeleteStmt&>(s));
  } else {
    d.table = tr.resolve_table(static_cast<const TruncateStmt&>(s).table, s.line);
    if (d.table->is_view) throw unsupported("TRUNCATE of a view", s.line);
    d.sql = "DELETE FROM " + quote_name(d.table->sql_name);
  }
  if (options_.fmtonly) return;  // translated, so unknown names still fail; nothing changes
  std::int64_t changed;
  try {
    changed = run(store_.db.get(), d.sql, tr.params);
  } catch (SqlError& e) {
    if (e.number == 2627) {
      // Name the constraint as declared: with an identity column SQLite keeps the key as UNIQUE.
      const TableMeta& t = *d.table;
      std::string key;
      for (const auto& k : t.primary_key) key += (key.empty() ? "" : ", ") + t.sql_name + "." + k;
      const bool primary = !key.empty() && lower(key) == lower(e.detail);
      const std::string name = primary && !t.primary_key_name.empty() ? t.primary_key_name
                               : primary                               ? "PK__" + t.name
                                                                       : "UQ__" + t.name;
      throw SqlError(2627, std::string("Violation of ") + (primary ? "PRIMARY KEY" : "UNIQUE KEY") + " constraint '" + name +
                               "'. Cannot insert duplicate key in object 'dbo." + t.name + "'.",
                     14, 1);
    }
    if (e.number == 515 && s.kind == Stmt::Kind::Update) {
      std::string m = e.what();
      m.replace(m.rfind("INSERT fails."), 13, "UPDATE fails.");
      throw SqlError(515, m);
    }
    throw;
  }
  if (s.kind == Stmt::Kind::Truncate && d.table->identity_column() >= 0) {
    run(store_.db.get(), std::string("DELETE FROM ") + (d.table->temp ? "temp." : "main.") + "sqlite_sequence WHERE name = ?1",
        {d.table->sql_name});
  }
  if (inserting && changed > 0 && d.table->identity_column() >= 0) {
    const std::int64_t id = sqlite3_last_insert_rowid(store_.db.get());
    frame.scope_identity = id;
    identity_ = id;
  }
  rowcount_ = changed;
  // Under NOCOUNT a procedure's statements send no DONEINPROC unless they end a result set.
  if (s.kind != Stmt::Kind::Truncate && !(options_.nocount && in_proc()))
    sink_->statement_done(options_.nocount ? std::nullopt : std::optional<std::int64_t>(changed), in_proc(),
                          statement_kind(s.kind));
}

}  // namespace erpsim
