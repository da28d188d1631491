#include "extras/proc_call.h"

#include <cstdio>

#include "db/session.h"
#include "db/sql_literals.h"
#include "extras/overloaded.h"
#include "extras/session_queries.h"
#include "text/line_text.h"

namespace extras {

namespace {

std::string date_time_literal(text::DateTime value) {
  const text::DateTimeParts p = text::decode_date_time(value);
  char buf[40];
  std::snprintf(buf, sizeof buf, "'%04d%02d%02d %02d:%02d:%02d.%03d'", p.year, p.month, p.day, p.hour, p.minute,
                p.second, p.millisecond);
  return buf;
}

std::string variant_literal(const ProcVariant& v) {
  return std::visit(Overloaded{
                        [](std::monostate) -> std::string { return "NULL"; },
                        [](SqlNull) -> std::string { return "NULL"; },
                        [](std::int64_t i) { return std::to_string(i); },
                        [](std::uint64_t u) { return db::n_quoted(std::to_string(u)); },
                        [](double d) { return text::format_real(d); },
                        [](bool b) -> std::string { return b ? "1" : "0"; },
                        [](VariantDateTime t) { return date_time_literal(t.value); },
                        [](const std::string& s) { return db::n_quoted(s); },
                    },
                    v);
}

// The text of a name entry of exec_proc_pairs.
std::string name_text(const ProcValue& v) {
  if (const auto* s = std::get_if<std::string>(&v)) return *s;
  if (const auto* pv = std::get_if<ProcVariant>(&v)) {
    if (const auto* s = std::get_if<std::string>(pv)) return *s;
  }
  return proc_literal(v);
}

}  // namespace

std::string proc_literal(const ProcValue& v) {
  return std::visit(Overloaded{
                        [](std::int32_t i) { return std::to_string(i); },
                        [](std::int64_t i) { return std::to_string(i); },
                        [](bool b) -> std::string { return b ? "1" : "0"; },
                        [](long double d) { return text::format_real(static_cast<double>(d)); },
                        [](const std::string& s) { return db::n_quoted(s); },
                        [](const ProcVariant& pv) { return variant_literal(pv); },
                    },
                    v);
}

std::string proc_statement(std::string_view proc_name, const std::vector<std::string>& names,
                          const std::vector<ProcValue>& values, bool with_return_status) {
  std::string s = with_return_status ? "EXEC @ret=" : "EXEC ";
  s += proc_name;
  s += ' ';
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) s += ", ";
    if (i < names.size()) {
      const std::string_view name = text::trim(names[i]);
      if (!name.empty()) {
        s += name;
        s += '=';
      }
    }
    s += proc_literal(values[i]);
  }
  return s;
}

int exec_proc_named(db::Session& session, std::string_view proc_name, const std::vector<std::string>& names,
                    const std::vector<ProcValue>& values, db::Query* query) {
  if (query) {
    execute_script(session, proc_statement(proc_name, names, values, false), query);
    return -1000;
  }
  auto own = session.create_query();
  own->set_lines({"DECLARE @ret integer", proc_statement(proc_name, names, values, true), "SELECT @ret"});
  own->open();
  const int result = own->field(0).as_int32();
  own->close();
  return result;
}

int exec_proc(db::Session& session, std::string_view proc_name, const std::vector<ProcValue>& values, db::Query* query) {
  return exec_proc_named(session, proc_name, {}, values, query);
}

int exec_proc_pairs(db::Session& session, std::string_view proc_name, const std::vector<ProcValue>& names_and_values,
                    db::Query* query) {
  std::vector<std::string> names;
  std::vector<ProcValue> values;
  for (std::size_t i = 0; i + 1 < names_and_values.size(); i += 2) {
    names.push_back(name_text(names_and_values[i]));
    values.push_back(names_and_values[i + 1]);
  }
  return exec_proc_named(session, proc_name, names, values, query);
}

}  // namespace extras
