// Translation of SELECT: FROM with joins and derived tables, result columns, FOR XML.

#include "engine/translate/translator.h"

namespace erpsim {

namespace {

// The tables whose columns a `*` or `alias.*` of the select list stands for.
std::vector<const Source*> star_sources(const SelectItem& item, const Scope& scope) {
  std::vector<const Source*> sources;
  for (const auto& src : scope.sources)
    if (item.star_source.empty() || src.alias == lower(item.star_source)) sources.push_back(&src);
  if (sources.empty()) {
    if (item.star_source.empty()) throw SqlError(263, "Must specify table to select from.");
    SqlError err(4104, "The multi-part identifier \"" + item.star_source + "\" could not be bound.");
    err.aborts_scope = true;
    throw err;
  }
  return sources;
}

}  // namespace

std::string Translator::for_xml(const Select& s, const Scope* outer) {
  SelectSql inner = select(s, outer, true);
  // Every row becomes its columns as text (named ones as elements), wrapped in the row element.
  std::string row;
  for (std::size_t i = 0; i < inner.columns.size(); ++i) {
    const auto& c = inner.columns[i];
    Typed v;
    v.sql = quote_name(std::string("c") + std::to_string(i));
    v.type = c.type;
    const std::string text = is_string(c.type.type) ? v.sql : convert(v, varchar_type(0, true), false);
    const bool bare = c.name.empty() || c.name == "text()";
    const std::string piece = bare ? "tsql_xmlescape(" + text + ")" : "tsql_xmlelem(" + quote_string(c.name) + "," + text + ")";
    row += (i ? " || " : "") + std::string("ifnull(") + piece + ",'')";
  }
  if (!s.xml_row.empty()) row = quote_string("<" + s.xml_row + ">") + " || " + row + " || " + quote_string("</" + s.xml_row + ">");
  return "(SELECT group_concat(x, '') FROM (SELECT " + row + " AS x FROM (" + inner.sql + ")))";
}

Scope Translator::from_scope(const std::vector<TableRef>& from, const Scope* outer, std::string& sql) {
  Scope scope;
  scope.outer = outer;
  for (const auto& ref : from) {
    Source src;
    std::string item;
    if (ref.derived) {
      SelectSql d = select(*ref.derived, outer, false);
      src.columns = d.columns;
      for (const auto& c : src.columns)
        if (c.name.empty()) {
          throw SqlError(8155, "No column name was specified for column of '" + ref.alias + "'.");
        }
      item = "(" + d.sql + ")";
      src.alias = lower(ref.alias);
    } else {
      auto t = resolve_table(ref.name, ref.line);
      env_.check_permission(*t, "SELECT");
      src.columns = t->columns;
      item = quote_name(t->sql_name);
      src.alias = lower(ref.alias.empty() ? ref.name.back() : ref.alias);
    }
    for (const auto& other : scope.sources) {
      if (other.alias == src.alias) {
        throw SqlError(1013, "The objects \"" + ref.name.back() + "\" and \"" + ref.name.back() +
                                 "\" in the FROM clause have the same exposed names. Use correlation names to distinguish them.");
      }
    }
    src.sql_alias = quote_name(ref.alias.empty() ? ref.name.back() : ref.alias);
    item += " AS " + src.sql_alias;
    // The side an outer join may find no row for gives NULLs: a NOT NULL column there is
    // nullable in the result (and must not travel in a fixed-length form).
    if (ref.join == TableRef::Join::Left || ref.join == TableRef::Join::Full) {
      for (auto& c : src.columns) c.nullable = true;
    }
    if (ref.join == TableRef::Join::Right || ref.join == TableRef::Join::Full) {
      for (auto& earlier : scope.sources)
        for (auto& c : earlier.columns) c.nullable = true;
    }
    scope.sources.push_back(std::move(src));
    switch (ref.join) {
      case TableRef::Join::First: sql += item; break;
      case TableRef::Join::Cross: sql += " CROSS JOIN " + item; break;
      case TableRef::Join::Inner: sql += " INNER JOIN " + item; break;
      case TableRef::Join::Left: sql += " LEFT JOIN " + item; break;
      case TableRef::Join::Right: sql += " RIGHT JOIN " + item; break;
      case TableRef::Join::Full: sql += " FULL JOIN " + item; break;
    }
    if (ref.on) sql += " ON " + expr(*ref.on, &scope).sql;
  }
  return scope;
}

SelectSql Translator::select(const Select& s, const Scope* outer, bool numbered) {
  SelectSql out;
  std::string from_sql;
  Scope scope = from_scope(s.from, outer, from_sql);
  const std::vector<std::string> item_sql = select_list(s, scope, out);
  std::string list;
  for (std::size_t i = 0; i < item_sql.size(); ++i) {
    list += (i ? ", " : "") + item_sql[i];
    if (numbered) list += " AS " + quote_name(std::string("c") + std::to_string(i));
  }
  std::string sql = std::string("SELECT ") + (s.distinct ? "DISTINCT " : "") + list;
  if (!from_sql.empty()) sql += " FROM " + from_sql;
  if (s.where) sql += " WHERE " + expr(*s.where, &scope).sql;
  if (!s.group_by.empty()) {
    sql += " GROUP BY ";
    for (std::size_t i = 0; i < s.group_by.size(); ++i) sql += (i ? ", " : "") + expr(*s.group_by[i], &scope).sql;
  }
  if (s.having) sql += " HAVING " + expr(*s.having, &scope).sql;
  if (!s.order_by.empty()) {
    sql += " ORDER BY ";
    for (std::size_t i = 0; i < s.order_by.size(); ++i)
      sql += (i ? ", " : "") + order_term(*s.order_by[i].expr, scope, out, item_sql) + (s.order_by[i].desc ? " DESC" : "");
  }
  if (s.top) sql += " LIMIT " + expr(*s.top, &scope).sql;
  out.sql = std::move(sql);
  return out;
}

std::vector<std::string> Translator::select_list(const Select& s, const Scope& scope, SelectSql& out) {
  std::vector<std::string> item_sql;
  auto add = [&](std::string sql, ColumnMeta meta, const std::string& assign) {
    item_sql.push_back(std::move(sql));
    out.columns.push_back(std::move(meta));
    out.assign_to.push_back(assign);
  };
  for (const auto& it : s.items) {
    if (it.star) {
      for (const Source* src : star_sources(it, scope)) {
        for (const auto& c : src->columns) {
          ColumnMeta m = c;
          m.identity = false;
          add(src->sql_alias + "." + quote_name(c.name), m, "");
        }
      }
      continue;
    }
    Typed t = expr(*it.expr, &scope);
    ColumnMeta m;
    m.name = it.alias.empty() ? t.name : it.alias;
    m.type = t.type;
    m.nullable = t.nullable;
    if (!it.assign_to.empty()) {
      const Variable* v = env_.variable(it.assign_to);
      if (!v) throw SqlError(137, "Must declare the scalar variable \"" + it.assign_to + "\".", 15, 2);
    }
    add(t.sql, m, it.assign_to);
  }
  return item_sql;
}

std::string Translator::order_term(const Expr& e, const Scope& scope, const SelectSql& out,
                                   const std::vector<std::string>& item_sql) {
  if (e.kind == Expr::Kind::Column && e.name.size() == 1) {
    for (std::size_t k = 0; k < item_sql.size(); ++k)
      if (!out.columns[k].name.empty() && lower(out.columns[k].name) == lower(e.name[0]))
        return item_sql[k] + order_collation(out.columns[k].type);
  }
  if (e.kind == Expr::Kind::Integer) return e.text;
  Typed t = expr(e, &scope);
  return t.sql + order_collation(t.type);
}

}  // namespace erpsim
