#include "extras/session_queries.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "db/sql_literals.h"
#include "extras/overloaded.h"
#include "platform/text_file.h"
#include "text/line_text.h"

namespace extras {

namespace {

Variant to_variant(const db::Field& f) {
  if (f.is_null()) return SqlNull{};
  if (f.kind() == db::FieldKind::Boolean) return f.as_bool();
  return std::visit(Overloaded{
                        [](std::monostate) -> Variant { return SqlNull{}; },
                        [](std::int64_t v) -> Variant { return v; },
                        [](double v) -> Variant { return v; },
                        [](const std::string& v) -> Variant { return v; },
                        [&](const auto&) -> Variant { return f.as_string(); },  // a date and time
                    },
                    f.value());
}

bool is_go_line(std::string_view line) {
  const std::string_view t = text::trim(line);
  return t.size() == 2 && (t[0] == 'G' || t[0] == 'g') && (t[1] == 'O' || t[1] == 'o');
}

// The first column of the first row of `select`, as a 32-bit integer.
int select_int(db::Session& session, const std::string& select) {
  auto query = session.create_query();
  query->set_text(select);
  query->open();
  const int value = query->field(0).as_int32();
  query->close();
  return value;
}

}  // namespace

void execute_script(db::Session& session, std::string_view sql, db::Query* query) {
  const std::vector<std::string> lines = platform::split_lines(sql);
  std::unique_ptr<db::Query> own;
  if (!query) {
    own = session.create_query();
    query = own.get();
  }
  std::string piece;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const bool go = is_go_line(lines[i]);
    if (!go) {
      piece += lines[i];
      piece += "\r\n";
    }
    if (go || i + 1 == lines.size()) {
      // Nothing since the last GO: there is no statement to send.
      if (!piece.empty()) {
        query->set_text(piece);
        query->execute();
      }
      piece.clear();
    }
  }
}

bool is_empty_table(db::Session& session, std::string_view table_name, std::string_view where) {
  std::string w(where);
  if (!text::trim(where).empty()) w = "WHERE " + w;
  return select_int(session, "IF EXISTS(SELECT * FROM " + std::string(table_name) + " " + w +
                                 ") SELECT 1 ELSE SELECT 0") == 0;
}

bool object_exists(db::Session& session, std::string_view object_name) {
  return select_int(session, "IF (OBJECT_ID(" + db::n_quoted(object_name) + ")IS NOT NULL) SELECT 1 ELSE SELECT 0") == 1;
}

void drop_temp_table(db::Session& session, std::string_view table_name) {
  const std::string name(table_name);
  execute_script(session, "IF OBJECT_ID(N'tempdb.." + name + "') IS NOT NULL BEGIN DROP TABLE " + name + " END");
}

int select_into(db::Session& session, std::string_view select, const std::vector<SelectSlot>& slots) {
  auto query = session.create_query();
  query->set_text(std::string(select));
  query->open();
  const int rows = static_cast<int>(query->record_count());
  const std::size_t n = query->eof() ? 0 : std::min<std::size_t>(slots.size(), static_cast<std::size_t>(query->field_count()));
  for (std::size_t i = 0; i < slots.size(); ++i) {
    if (i < n) {
      const db::Field f = query->field(static_cast<int>(i));
      std::visit(Overloaded{
                     [&](long double* p) { *p = f.as_double(); },
                     [&](Currency* p) { *p = Currency{std::llround(f.as_double() * 10000.0)}; },
                     [&](Variant* p) { *p = to_variant(f); },
                     // all 64 bits: a 32-bit read would wrap large keys
                     [&](std::int64_t* p) { *p = f.as_int64(); },
                 },
                 slots[i]);
    } else {
      std::visit(Overloaded{
                     [](long double* p) { *p = 0; },
                     [](Currency* p) { *p = Currency{}; },
                     [](Variant* p) { *p = SqlNull{}; },
                     [](std::int64_t* p) { *p = 0; },
                 },
                 slots[i]);
    }
  }
  return rows;
}

}  // namespace extras
