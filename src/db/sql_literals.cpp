#include "db/sql_literals.h"

namespace db {

namespace {

// A backslash right before a line break would be read as a line continuation and dropped with
// it. SQL Server continues at LF or CR LF; a lone CR counts too, as a query sends every line
// break of its text as CR LF.
bool continues_line(std::string_view value, std::size_t i) {
  return value[i] == '\\' && i + 1 < value.size() && (value[i + 1] == '\n' || value[i + 1] == '\r');
}

}  // namespace

std::string quoted_date_time(text::DateTime value) { return "'" + text::format_date_time(value) + "'"; }

std::string n_quoted(std::string_view value) {
  std::string out = "N'";
  out.reserve(value.size() + 3);
  for (std::size_t i = 0; i < value.size(); ++i) {
    out += value[i];
    if (value[i] == '\'') out += '\'';
    // A continuation of our own follows such a backslash: the server drops it and keeps the
    // value's own backslash and line break. The literal stays one literal, so it stays valid
    // where only a constant may stand (a procedure's argument) and is never cut to 4,000
    // characters as a concatenation of two would be.
    if (continues_line(value, i)) out += "\\\r\n";
  }
  out += '\'';
  return out;
}

}  // namespace db
