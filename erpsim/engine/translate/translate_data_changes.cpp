// Translation of INSERT, UPDATE and DELETE, with identity columns, defaults and conversions
// to the columns' types.

#include "engine/translate/translator.h"

#include <algorithm>

namespace erpsim {

namespace {

// The columns an INSERT names, or all but the identity when it names none.
std::vector<std::size_t> insert_columns(const InsertStmt& s, const TableMeta& t) {
  std::vector<std::size_t> cols;
  if (s.columns.empty()) {
    for (std::size_t i = 0; i < t.columns.size(); ++i)
      if (!t.columns[i].identity) cols.push_back(i);
    return cols;
  }
  for (const auto& n : s.columns) {
    auto c = t.column(n);
    if (!c) throw invalid_column(n);
    if (t.columns[*c].identity) {
      throw SqlError(544, "Cannot insert explicit value for identity column in table '" + t.name +
                              "' when IDENTITY_INSERT is set to OFF.");
    }
    cols.push_back(*c);
  }
  return cols;
}

// The name a FROM item goes by, in lower case: its alias, or its table's own name.
std::string exposed_name(const TableRef& r) {
  return lower(r.alias.empty() ? (r.name.empty() ? "" : r.name.back()) : r.alias);
}

// The item of the FROM list of UPDATE or DELETE that is the target, as SQL Server finds it:
// the table that goes by the name the statement gives, or else the one reference to the table
// of that name, under an alias (error 8154 when there are more); null when there is none.
const TableRef* target_in_from(const Name& target, const std::vector<TableRef>& from) {
  const std::string want = lower(target.back());
  const TableRef* named = nullptr;
  std::vector<const TableRef*> aliased;
  for (const auto& r : from) {
    if (r.derived) continue;
    if (exposed_name(r) == want) named = &r;
    else if (lower(r.name.back()) == want) aliased.push_back(&r);
  }
  if (named || aliased.empty()) return named;
  if (aliased.size() > 1) throw SqlError(8154, "The table '" + target.back() + "' is ambiguous.", 15);
  return aliased.front();
}

void refuse_outer_joins(const UpdateStmt& s, const TableRef* target) {
  for (const auto& r : s.from) {
    if (&r == target) continue;
    if (r.join == TableRef::Join::Left || r.join == TableRef::Join::Right || r.join == TableRef::Join::Full)
      throw unsupported("outer joins in UPDATE ... FROM", s.line);
  }
}

}  // namespace

DmlSql Translator::insert(const InsertStmt& s) {
  DmlSql out;
  out.table = resolve_table(s.table, s.line);
  env_.check_permission(*out.table, "INSERT");
  const TableMeta& t = *out.table;
  if (t.is_view) throw unsupported("INSERT into a view", s.line);
  // DEFAULT VALUES names no column: each gets its default, or NULL.
  const std::vector<std::size_t> cols = s.default_values ? std::vector<std::size_t>{} : insert_columns(s, t);
  // Columns left out get their defaults here: SQLite cannot run T-SQL default expressions.
  std::vector<std::size_t> defaults;
  for (std::size_t i = 0; i < t.columns.size(); ++i)
    if (t.columns[i].default_value && std::find(cols.begin(), cols.end(), i) == cols.end()) defaults.push_back(i);
  std::string names;
  for (std::size_t i : cols) names += (names.empty() ? "" : ", ") + quote_name(t.columns[i].name);
  for (std::size_t i : defaults) names += (names.empty() ? "" : ", ") + quote_name(t.columns[i].name);
  std::string sql = "INSERT INTO " + quote_name(t.sql_name);
  if (names.empty()) {
    out.sql = sql + " DEFAULT VALUES";
    return out;
  }
  sql += " (" + names + ") ";
  if (s.default_values) {
    sql += "VALUES (";
    for (std::size_t k = 0; k < defaults.size(); ++k) sql += (k ? ", " : "") + default_sql(t.columns[defaults[k]]);
    out.sql = sql + ")";
  } else if (s.select) {
    out.sql = sql + insert_select(*s.select, t, cols, defaults);
  } else {
    out.sql = sql + insert_values(s, t, cols, defaults);
  }
  return out;
}

std::string Translator::default_sql(const ColumnMeta& c) {
  if (!c.default_value) return std::string("NULL");
  return assignment_value(expr(*c.default_value, nullptr), c);
}

std::string Translator::insert_select(const Select& select_stmt, const TableMeta& t, const std::vector<std::size_t>& cols,
                                      const std::vector<std::size_t>& defaults) {
  SelectSql sel = select(select_stmt, nullptr, true);
  if (sel.columns.size() != cols.size()) {
    throw SqlError(sel.columns.size() < cols.size() ? 120 : 121,
                   sel.columns.size() < cols.size()
                       ? "The select list for the INSERT statement contains fewer items than the insert list. The number of SELECT values must match the number of INSERT columns."
                       : "The select list for the INSERT statement contains more items than the insert list. The number of SELECT values must match the number of INSERT columns.");
  }
  std::string list;
  for (std::size_t k = 0; k < cols.size(); ++k) {
    Typed v;
    v.sql = quote_name(std::string("c") + std::to_string(k));
    v.type = sel.columns[k].type;
    list += (k ? ", " : "") + assignment_value(v, t.columns[cols[k]]);
  }
  for (std::size_t i : defaults) list += ", " + default_sql(t.columns[i]);
  return "SELECT " + list + " FROM (" + sel.sql + ")";
}

std::string Translator::insert_values(const InsertStmt& s, const TableMeta& t, const std::vector<std::size_t>& cols,
                                      const std::vector<std::size_t>& defaults) {
  Scope none;
  std::string sql = "VALUES ";
  for (std::size_t r = 0; r < s.values.size(); ++r) {
    const auto& row = s.values[r];
    if (row.size() != cols.size()) {
      throw SqlError(row.size() > cols.size() ? 110 : 109,
                     row.size() > cols.size()
                         ? "There are fewer columns in the INSERT statement than values specified in the VALUES clause. The number of values in the VALUES clause must match the number of columns specified in the INSERT statement."
                         : "There are more columns in the INSERT statement than values specified in the VALUES clause. The number of values in the VALUES clause must match the number of columns specified in the INSERT statement.");
    }
    sql += r ? ", (" : "(";
    for (std::size_t k = 0; k < row.size(); ++k) {
      sql += k ? ", " : "";
      sql += row[k] ? assignment_value(expr(*row[k], &none), t.columns[cols[k]]) : default_sql(t.columns[cols[k]]);
    }
    for (std::size_t i : defaults) sql += ", " + default_sql(t.columns[i]);
    sql += ")";
  }
  return sql;
}

DmlSql Translator::update(const UpdateStmt& s) {
  DmlSql out;
  if (s.top) throw unsupported("UPDATE TOP", s.line);
  // UPDATE alias SET ... FROM t alias JOIN ...: the target leaves the FROM list and its join
  // conditions move to WHERE, as SQLite's UPDATE ... FROM wants it.
  const TableRef* in_from = target_in_from(s.target, s.from);
  out.table = resolve_table(in_from ? in_from->name : s.target, s.line);
  const std::string target_alias = !in_from ? s.target.back() : in_from->alias.empty() ? in_from->name.back() : in_from->alias;
  refuse_outer_joins(s, in_from);
  if (out.table->is_view) throw unsupported("UPDATE of a view", s.line);
  env_.check_permission(*out.table, "UPDATE");
  Source target;
  target.alias = lower(target_alias);
  target.sql_alias = quote_name(target_alias);
  target.columns = out.table->columns;
  Scope scope;
  scope.sources.push_back(target);
  const std::string from_sql = update_sources(s.from, target.alias, scope);
  std::vector<std::string> conditions;
  for (const auto& r : s.from)
    if (r.on) conditions.push_back(expr(*r.on, &scope).sql);
  const std::string sets = update_sets(s, *out.table, scope);
  if (s.where) conditions.push_back(expr(*s.where, &scope).sql);
  std::string sql = "UPDATE " + quote_name(out.table->sql_name) + " AS " + target.sql_alias + " SET " + sets;
  if (!from_sql.empty()) sql += " FROM " + from_sql;
  for (std::size_t i = 0; i < conditions.size(); ++i) sql += (i ? " AND " : " WHERE ") + conditions[i];
  out.sql = sql;
  return out;
}

std::string Translator::update_sources(const std::vector<TableRef>& from, const std::string& target, Scope& scope) {
  std::string from_sql;
  for (const auto& r : from) {
    const std::string a = exposed_name(r);
    if (a == target && !r.derived) continue;
    Source src;
    std::string item;
    if (r.derived) {
      SelectSql d = select(*r.derived, nullptr);
      src.columns = d.columns;
      item = "(" + d.sql + ")";
    } else {
      auto t = resolve_table(r.name, r.line);
      env_.check_permission(*t, "SELECT");
      src.columns = t->columns;
      item = quote_name(t->sql_name);
    }
    src.alias = a;
    src.sql_alias = quote_name(r.alias.empty() ? r.name.back() : r.alias);
    from_sql += (from_sql.empty() ? "" : ", ") + item + " AS " + src.sql_alias;
    scope.sources.push_back(std::move(src));
  }
  return from_sql;
}

std::string Translator::update_sets(const UpdateStmt& s, const TableMeta& table, const Scope& scope) {
  std::string sets;
  for (const auto& a : s.sets) {
    auto c = table.column(a.column.back());
    if (!c) throw invalid_column(a.column.back());
    const ColumnMeta& col = table.columns[*c];
    if (col.identity) throw SqlError(8102, "Cannot update identity column '" + col.name + "'.");
    sets += (sets.empty() ? "" : ", ") + quote_name(col.name) + " = " + assignment_value(expr(*a.value, &scope), col);
  }
  return sets;
}

DmlSql Translator::del(const DeleteStmt& s) {
  DmlSql out;
  if (s.top) throw unsupported("DELETE TOP", s.line);
  if (s.from.empty()) {
    out.table = resolve_table(s.target, s.line);
    if (out.table->is_view) throw unsupported("DELETE from a view", s.line);
    env_.check_permission(*out.table, "DELETE");
    Scope scope;
    Source src;
    src.alias = lower(s.target.back());
    src.sql_alias = quote_name(out.table->sql_name);
    src.columns = out.table->columns;
    scope.sources.push_back(src);
    out.sql = "DELETE FROM " + quote_name(out.table->sql_name);
    if (s.where) out.sql += " WHERE " + expr(*s.where, &scope).sql;
    return out;
  }
  // DELETE t FROM t JOIN ...: delete the rows of the target that the join selects.
  std::string from_sql;
  Scope scope = from_scope(s.from, nullptr, from_sql);
  const TableRef* in_from = target_in_from(s.target, s.from);
  if (!in_from) {
    out.table = resolve_table(s.target, s.line);
    throw unsupported("DELETE ... FROM without the target table in the FROM list", s.line);
  }
  out.table = resolve_table(in_from->name, in_from->line);
  env_.check_permission(*out.table, "DELETE");
  const Source* target = nullptr;
  for (const auto& src : scope.sources)
    if (src.alias == exposed_name(*in_from)) target = &src;
  std::string sql = "DELETE FROM " + quote_name(out.table->sql_name) + " WHERE rowid IN (SELECT " + target->sql_alias +
                    ".rowid FROM " + from_sql;
  if (s.where) sql += " WHERE " + expr(*s.where, &scope).sql;
  out.sql = sql + ")";
  return out;
}

}  // namespace erpsim
