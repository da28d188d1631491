// Running CREATE/ALTER/DROP of tables, views, procedures and databases against the catalog and SQLite.

#include "engine/run/session.h"

#include <algorithm>
#include <functional>
#include <set>

namespace erpsim {

namespace {

// A column's SQLite definition: an identity column is SQLite's own row key.
std::string column_definition(const ColumnDef& c, bool nullable) {
  std::string def = quote_name(c.name) + " ";
  if (c.identity) {
    if (!is_exact_numeric(c.type.type) || (c.type.type == SqlType::Decimal && c.type.scale != 0))
      throw SqlError(2749, "Identity column '" + c.name + "' must be of data type int, bigint, smallint, tinyint, or decimal or numeric with a scale of 0, and constrained to be nonnullable.");
    def += "INTEGER PRIMARY KEY AUTOINCREMENT";
  } else {
    def += sqlite_type(c.type);
    if (!nullable) def += " NOT NULL";
  }
  if (c.unique) def += " UNIQUE";
  return def;
}

// The columns of CREATE TABLE into `t`, with their SQLite definitions returned.
std::string column_definitions(const CreateTableStmt& s, TableMeta& t) {
  std::set<std::string> pk;
  for (const auto& c : s.primary_key) pk.insert(lower(c));
  std::string cols;
  int identities = 0;
  for (const auto& c : s.columns) {
    if (t.column(c.name)) {
      throw SqlError(2705, "Column names in each table must be unique. Column name '" + c.name + "' in table '" + t.name +
                               "' is specified more than once.");
    }
    ColumnMeta m;
    m.name = c.name;
    m.type = c.type;
    m.identity = c.identity;
    m.nullable = c.nullable && !c.primary_key && !pk.count(lower(c.name)) && !c.identity;
    m.default_value = c.default_value.get();
    t.columns.push_back(m);
    if (c.identity && ++identities > 1)
      throw SqlError(2744, "Multiple identity columns specified for table '" + t.name + "'. Only one identity column per table is allowed.");
    cols += (cols.empty() ? "" : ", ") + column_definition(c, m.nullable);
  }
  return cols;
}

// The primary key (declared for the table or on its columns) and the UNIQUE constraints, as
// SQLite constraints; the key's columns go to `t` as the table names them. With an identity
// column SQLite's own key is the identity, and the declared key stays unique.
std::string key_constraints(const CreateTableStmt& s, TableMeta& t, bool has_identity) {
  std::vector<std::string> column_pk;
  for (const auto& c : s.columns)
    if (c.primary_key && !c.identity) column_pk.push_back(c.name);
  const std::vector<std::string>& key_cols = s.primary_key.empty() ? column_pk : s.primary_key;
  for (const auto& k : key_cols)
    if (auto c = t.column(k)) t.primary_key.push_back(t.columns[*c].name);
  for (const auto& k : key_cols)
    if (!t.column(k)) throw SqlError(1911, "Column name '" + k + "' does not exist in the target table or view.");
  std::string constraints;
  if (!key_cols.empty()) {
    std::string list;
    for (const auto& k : key_cols) list += (list.empty() ? "" : ", ") + quote_name(k);
    constraints += (has_identity ? ", UNIQUE (" : ", PRIMARY KEY (") + list + ")";
  }
  for (const auto& u : s.uniques) {
    std::string list;
    for (const auto& k : u) list += (list.empty() ? "" : ", ") + quote_name(k);
    constraints += ", UNIQUE (" + list + ")";
  }
  return constraints;
}

}  // namespace

void SqlSession::create_table(const CreateTableStmt& s, Frame& frame) {
  auto lock = enter_store(StoreUse::Write);
  check_write();
  const ObjectName o = split_name(s.table);
  if (o.name.empty()) throw unsupported("CREATE TABLE in another database or schema (" + name_text(s.table) + ")", s.line);
  if (!o.temp) check_create_table();
  const std::string key = lower(o.name);
  if ((o.temp && temp_tables_.count(key)) || (!o.temp && (store_.catalog.objects.count(key) || store_.catalog.procs.count(key))))
    throw SqlError(2714, "There is already an object named '" + o.name + "' in the database.");
  auto t = std::make_shared<TableMeta>();
  t->id = store_.catalog.next_id++;
  t->name = o.name;
  t->temp = o.temp;
  t->sql_name = o.temp ? o.name + std::string("__s") + std::to_string(id_) : o.name;
  t->sources.push_back(frame.owner);
  t->primary_key_name = s.primary_key_name;
  const auto identity = std::find_if(s.columns.begin(), s.columns.end(), [](const ColumnDef& c) { return c.identity; });
  const bool has_identity = identity != s.columns.end();
  std::string cols = column_definitions(s, *t);
  cols += key_constraints(s, *t, has_identity);
  run(store_.db.get(), std::string("CREATE ") + (o.temp ? "TEMP " : "") + "TABLE " + quote_name(t->sql_name) + " (" + cols + ")");
  if (has_identity && identity->identity_seed != 1) {
    run(store_.db.get(), std::string("INSERT INTO ") + (o.temp ? "temp." : "main.") + "sqlite_sequence(name, seq) VALUES (?1, ?2)",
        {t->sql_name, identity->identity_seed - 1});
  }
  if (o.temp)
    temp_tables_[key] = t;
  else
    store_.catalog.objects[key] = t;
}

void SqlSession::create_index(const CreateIndexStmt& s) {
  auto lock = enter_store(StoreUse::Write);
  check_write();
  const std::shared_ptr<TableMeta> t = find_object(s.table);
  if (!t || t->is_view)
    throw SqlError(1088, "Cannot find the object \"" + name_text(s.table) +
                             "\" because it does not exist or you do not have permissions.");
  std::string columns;
  for (const OrderItem& c : s.columns) {
    const std::string& name = c.expr->name.back();
    if (!t->column(name)) throw SqlError(1911, "Column name '" + name + "' does not exist in the target table or view.");
    columns += (columns.empty() ? "" : ", ") + quote_name(name) + (c.desc ? " DESC" : "");
  }
  // SQL Server names an index within its table; the store names it within the database.
  const std::string index = (t->temp ? "temp." : "") + quote_name(t->sql_name + "." + s.name);
  try {
    run(store_.db.get(), "CREATE INDEX " + index + " ON " + quote_name(t->sql_name) + " (" + columns + ")");
  } catch (const SqlError&) {
    throw SqlError(1913, "The operation failed because an index or statistics with name '" + s.name +
                             "' already exists on table '" + t->name + "'.");
  }
}

void SqlSession::alter_table(const AlterTableAddStmt& s) {
  auto lock = enter_store(StoreUse::Write);
  check_write();
  Translator tr(*this);
  auto t = tr.resolve_table(s.table, s.line);
  if (t->is_view) throw SqlError(4929, "Cannot alter the view '" + t->name + "' because it is not a table.");
  for (const auto& c : s.columns) {
    if (t->column(c.name)) {
      throw SqlError(2705, "Column names in each table must be unique. Column name '" + c.name + "' in table '" + t->name +
                               "' is specified more than once.");
    }
    if (c.identity || c.primary_key) throw unsupported("ALTER TABLE ADD of a key or identity column", s.line);
    std::string def = quote_name(c.name) + " " + sqlite_type(c.type);
    std::string fill;
    if (c.default_value) {
      Typed v = tr.expr(*c.default_value, nullptr);
      if (!tr.params.empty()) throw unsupported("this column default", s.line);
      fill = tr.convert(v, c.type, true);
    }
    if (!c.nullable) {
      if (fill.empty()) {
        std::int64_t rows = 0;
        SqliteStmt st = prepare(store_.db.get(), "SELECT count(*) FROM " + quote_name(t->sql_name), {});
        if (sqlite3_step(st.get()) == SQLITE_ROW) rows = sqlite3_column_int64(st.get(), 0);
        if (rows > 0)
          throw SqlError(4901, "ALTER TABLE only allows columns to be added that can contain nulls, or have a DEFAULT definition specified, or the column being added is an identity or timestamp column, or alternatively if none of the previous conditions are satisfied the table must be empty to allow addition of this column. Column '" +
                                   c.name + "' cannot be added to non-empty table '" + t->name + "' because it does not satisfy these conditions.");
      }
    }
    run(store_.db.get(), "ALTER TABLE " + quote_name(t->sql_name) + " ADD COLUMN " + def);
    if (!fill.empty() && !c.nullable) run(store_.db.get(), "UPDATE " + quote_name(t->sql_name) + " SET " + quote_name(c.name) + " = " + fill);
    ColumnMeta m;
    m.name = c.name;
    m.type = c.type;
    m.nullable = c.nullable;
    m.default_value = c.default_value.get();
    t->columns.push_back(m);
    if (m.default_value) t->sources.push_back(frames_.back()->owner);
  }
}

void SqlSession::drop_object(const DropObjectStmt& s) {
  auto lock = enter_store(StoreUse::Write);
  check_write();
  for (const auto& n : s.names) {
    if (s.what == "INDEX") {
      drop_index(n, s.if_exists);
      continue;
    }
    const ObjectName o = split_name(n);
    const std::string key = lower(o.name);
    const std::string kind = s.what == "TABLE" ? "table" : s.what == "VIEW" ? "view" : "procedure";
    const SqlError missing(3701, "Cannot drop the " + kind + " '" + name_text(n) +
                                     "', because it does not exist or you do not have permission.",
                           11);
    if (s.what == "PROCEDURE") {
      if (o.name.empty() || o.temp || !store_.catalog.procs.count(key)) {
        if (s.if_exists) continue;
        throw missing;
      }
      store_.catalog.procs.erase(key);
      continue;
    }
    std::shared_ptr<TableMeta> t = o.name.empty() ? nullptr : find_object(n);
    if (!t || t->is_view != (s.what == "VIEW")) {
      if (s.if_exists) continue;
      throw missing;
    }
    run(store_.db.get(), std::string("DROP ") + (t->is_view ? "VIEW " : "TABLE ") + (t->temp ? "temp." : "main.") +
                             quote_name(t->sql_name));
    if (t->temp)
      temp_tables_.erase(key);
    else
      store_.catalog.objects.erase(key);
  }
}

// `n`: the table's name, then the index's.
void SqlSession::drop_index(const Name& n, bool if_exists) {
  const std::shared_ptr<TableMeta> t = find_object(Name(n.begin(), n.end() - 1));
  const std::string index = t ? t->sql_name + "." + n.back() : "";
  const bool exists = t && [&] {
    SqliteStmt st = prepare(store_.db.get(), std::string("SELECT 1 FROM ") + (t->temp ? "temp" : "main") +
                                                 ".sqlite_master WHERE type = 'index' AND name = ?1 COLLATE NOCASE",
                            {index});
    return sqlite3_step(st.get()) == SQLITE_ROW;
  }();
  if (!exists) {
    if (if_exists) return;
    throw SqlError(3701, "Cannot drop the index '" + name_text(n) + "', because it does not exist or you do not have permission.", 11);
  }
  run(store_.db.get(), std::string("DROP INDEX ") + (t->temp ? "temp." : "main.") + quote_name(index));
}

void SqlSession::create_view(const CreateViewStmt& s) {
  auto lock = enter_store(StoreUse::Write);
  check_write();
  const ObjectName o = split_name(s.view);
  if (o.name.empty() || o.temp) throw unsupported("CREATE VIEW " + name_text(s.view), s.line);
  const std::string key = lower(o.name);
  const bool exists = store_.catalog.objects.count(key) || store_.catalog.procs.count(key);
  if (exists && !(s.or_alter && store_.catalog.objects.count(key) && store_.catalog.objects[key]->is_view))
    throw SqlError(2714, "There is already an object named '" + o.name + "' in the database.");
  Translator tr(*this);
  SelectSql q = tr.select(*s.select, nullptr);
  if (!tr.params.empty()) throw unsupported("variables in a view", s.line);
  std::function<bool(const Select&)> uses_temp = [&](const Select& sel) {
    for (const auto& r : sel.from) {
      if (r.derived && uses_temp(*r.derived)) return true;
      if (!r.name.empty() && !r.name.back().empty() && r.name.back()[0] == '#') return true;
    }
    return false;
  };
  if (uses_temp(*s.select)) throw SqlError(4508, "Views or functions are not allowed on temporary tables. Table names that begin with '#' denote temporary tables.");
  if (!s.column_names.empty()) {
    if (s.column_names.size() != q.columns.size())
      throw SqlError(8159, "'" + o.name + "' has fewer columns than were specified in the column list.");
    for (std::size_t i = 0; i < q.columns.size(); ++i) q.columns[i].name = s.column_names[i];
  }
  std::set<std::string> seen;
  std::string names;
  for (std::size_t i = 0; i < q.columns.size(); ++i) {
    auto& c = q.columns[i];
    if (c.name.empty())
      throw SqlError(4511, std::string("Create View or Function failed because no column name was specified for column ") + std::to_string(i + 1) + ".");
    if (!seen.insert(lower(c.name)).second)
      throw SqlError(4506, "Column names in each view or function must be unique. Column name '" + c.name + "' in view or function '" +
                               o.name + "' is specified more than once.");
    c.identity = false;
    c.default_value = nullptr;
    names += (names.empty() ? "" : ", ") + quote_name(c.name);
  }
  if (exists) {
    run(store_.db.get(), "DROP VIEW " + quote_name(store_.catalog.objects[key]->sql_name));
    store_.catalog.objects.erase(key);
  }
  run(store_.db.get(), "CREATE VIEW " + quote_name(o.name) + " (" + names + ") AS " + q.sql);
  auto t = std::make_shared<TableMeta>();
  t->id = store_.catalog.next_id++;
  t->name = o.name;
  t->sql_name = o.name;
  t->is_view = true;
  t->columns = std::move(q.columns);
  store_.catalog.objects[key] = t;
}

void SqlSession::create_proc(const CreateProcStmt& s, Frame& frame) {
  auto lock = enter_store(StoreUse::Write);
  check_write();
  const ObjectName o = split_name(s.proc);
  if (o.name.empty() || o.temp) throw unsupported("CREATE PROCEDURE " + name_text(s.proc), s.line);
  const std::string key = lower(o.name);
  const bool is_proc = store_.catalog.procs.count(key) > 0;
  if (s.alter && !is_proc) {
    SqlError e(208, "Invalid object name '" + o.name + "'.");
    throw e;
  }
  if (!s.alter && !s.or_alter && (is_proc || store_.catalog.objects.count(key)))
    throw SqlError(2714, "There is already an object named '" + o.name + "' in the database.");
  if (s.or_alter && store_.catalog.objects.count(key))
    throw SqlError(2714, "There is already an object named '" + o.name + "' in the database.");
  auto p = std::make_shared<ProcMeta>();
  p->id = is_proc ? store_.catalog.procs[key]->id : store_.catalog.next_id++;
  p->name = o.name;
  p->source = frame.owner;
  p->def = &s;
  store_.catalog.procs[key] = p;
}

void SqlSession::run_database(const DatabaseStmt& s) {
  if (!store_.databases) throw unsupported("CREATE/DROP DATABASE on this store", s.line);
  if (s.kind == Stmt::Kind::CreateDatabase)
    store_.databases->create(s.database);
  else
    store_.databases->drop(s.database, s.if_exists);
}

}  // namespace erpsim
