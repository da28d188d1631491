// The translator's shared parts: quoting for SQLite, bound parameters, table lookup, conversions.

#include "engine/translate/translator.h"

namespace erpsim {

std::string quote_name(std::string_view name) {
  std::string s = "\"";
  for (char c : name) {
    if (c == '"') s += '"';
    s += c;
  }
  return s + "\"";
}

std::string quote_string(std::string_view v) {
  // SQLite reads SQL text only up to a NUL: a NUL character joins the literal as char(0).
  const bool nul = v.find('\0') != std::string_view::npos;
  std::string s = nul ? "('" : "'";
  for (char c : v) {
    if (c == '\0') {
      s += "' || char(0) || '";
      continue;
    }
    if (c == '\'') s += '\'';
    s += c;
  }
  return s + (nul ? "')" : "'");
}

std::string name_text(const Name& n) {
  std::string s;
  for (std::size_t i = 0; i < n.size(); ++i) {
    if (i) s += '.';
    s += n[i];
  }
  return s;
}

std::string order_collation(const TypeInfo& t) {
  return is_string(t.type) ? " COLLATE TSQL" : is_decimal_kind(t.type) ? " COLLATE TSQLDEC" : "";
}

std::string sqlite_type(const TypeInfo& t) {
  if (is_integer(t.type)) return "INTEGER";
  if (is_decimal_kind(t.type)) return "TEXT COLLATE TSQLDEC";
  if (is_numeric(t.type)) return "REAL";
  if (t.type == SqlType::VarBinary) return "BLOB";
  if (is_string(t.type)) return "TEXT COLLATE TSQL";
  return "TEXT";
}

SqlError invalid_column(const std::string& name) {
  SqlError e(207, "Invalid column name '" + name + "'.");
  e.aborts_scope = true;
  return e;
}

std::string Translator::param(Value v) {
  params.push_back(std::move(v));
  return std::string("?") + std::to_string(params.size());
}

std::shared_ptr<TableMeta> Translator::resolve_table(const Name& name, int line) {
  if (name.size() >= 2) {
    const std::string schema = lower(name[name.size() - 2]);
    if (schema == "sys" || schema == "information_schema") throw unsupported("catalog views (" + name_text(name) + ")", line);
  }
  auto t = env_.find_object(name);
  if (!t) {
    SqlError e(208, "Invalid object name '" + name_text(name) + "'.");
    e.aborts_scope = true;
    e.line = line;
    throw e;
  }
  return t;
}

std::string Translator::convert(const Typed& v, const TypeInfo& to, bool to_column, int style, bool asked_for) {
  if (v.null_literal) return "NULL";
  const TypeInfo& from = v.type;
  bool needed = true;
  if (from == to && style == 0) needed = false;
  // Integer widening and text into wider text keep the stored value as it is.
  if (is_integer(from.type) && is_integer(to.type) && precedence(to.type) >= precedence(from.type) &&
      to.type != SqlType::Bit)
    needed = false;
  if (is_string(from.type) && (to.type == SqlType::VarChar || to.type == SqlType::NVarChar) &&
      (to.max_length || (!from.max_length && from.length <= to.length)))
    needed = false;
  if (from.type == SqlType::Real && to.type == SqlType::Float) needed = false;  // real's values are all floats
  if (!needed) return v.sql;
  // A text literal becoming a date is converted once, here; one that is no date fails only
  // where it is evaluated (a CASE branch that is never taken, say), as SQL Server folds it.
  ConversionOptions o;
  o.dateformat = env_.options().dateformat;
  o.style = style;
  o.to_column = to_column;
  o.ansi_warnings = env_.options().ansi_warnings;
  o.implicit = !asked_for;
  if (v.literal && is_datetime(to.type) && v.literal->kind == Expr::Kind::String) {
    try {
      return quote_string(std::get<std::string>(convert_value(Value{v.literal->text}, from, to, o)));
    } catch (const SqlError&) {
    }
  }
  return "tsql_cast(" + v.sql + "," + std::to_string(pack_type(to)) + "," + std::to_string(pack_type(from)) + "," +
         std::to_string(pack_options(o)) + ")";
}

std::string Translator::assignment_value(const Typed& v, const ColumnMeta& col) { return convert(v, col.type, true); }

}  // namespace erpsim
