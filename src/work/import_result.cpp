#include "work/import_result.h"

#include "db/query.h"

namespace work {

bool is_import_status_result(const std::vector<db::ColumnDesc>& columns) {
  auto integer = [&](std::size_t i) { return columns[i].name.empty() && columns[i].kind == db::FieldKind::Int32; };
  auto text = [&](std::size_t i) {
    return columns[i].name.empty() &&
           (columns[i].kind == db::FieldKind::WideText || columns[i].kind == db::FieldKind::NarrowText);
  };
  if (columns.size() == 3)
    return columns[0].name == kEarlierImportColumn && columns[0].kind == db::FieldKind::Int32 && text(1) && text(2);
  if (columns.size() == 2) return integer(0) && text(1);
  return columns.size() == 4 && integer(0) && integer(1) && text(2) && text(3);
}

ImportOutcome read_import_status(const db::Query& query) {
  if (!query.active() || query.eof()) throw NoBatchResult("Dávka importu nevrátila žádný výsledek");
  ImportOutcome outcome;
  if (query.field_count() == 3) {
    outcome.kind = ImportOutcome::Kind::AlreadyImported;
    outcome.header_id = query.field(0).as_int64();
    outcome.order_number = query.field(1).as_string();
    outcome.place_id = query.field(2).as_string();
    return outcome;
  }
  const std::int64_t ret = query.field(0).as_int64();
  if (ret > 0) {
    outcome.kind = ImportOutcome::Kind::BatchFailed;
    outcome.failed_step = ret;
    outcome.message = query.field(1).as_string();
    return outcome;
  }
  outcome.kind = ImportOutcome::Kind::Created;
  outcome.header_id = query.field(1).as_int64();
  outcome.order_number = query.field(2).as_string();
  outcome.place_id = query.field(3).as_string();
  return outcome;
}

}  // namespace work
