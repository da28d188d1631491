#include <exception>

#include "db/date_time.h"
#include "db/sql_literals.h"
#include "db/sql_session.h"
#include "platform/type_name.h"
#include "work/sql_item.h"

namespace {

void AppendValue(std::string& line, const Field& f) {
  switch (f.Kind()) {
    case FieldKind::Unknown:
      line += "Neznámá položka";
      return;
    case FieldKind::NarrowText:
    case FieldKind::WideText:
    case FieldKind::Variant:
      line += TSQLItem::TextNaCSVText(f.AsString());
      return;
    case FieldKind::UInt8:
    case FieldKind::Int16:
    case FieldKind::Int32:
    case FieldKind::Int64:
      // All 64 bits: a 32-bit read would write wrong numbers for large keys.
      line += std::to_string(f.AsLargeInt());
      return;
    case FieldKind::Boolean:
      line += f.AsBoolean() ? "True" : "False";
      return;
    case FieldKind::Single:
    case FieldKind::Double:
    case FieldKind::Currency:
      line += db::SQLrealToStr(f.AsFloat());
      return;
    case FieldKind::DateTime:
      line += std::to_string(UnixSeconds(f.AsTimestamp()) - db::kDatabaseClockOffset);
      return;
    default:
      return;  // kinds that are not exported stay empty
  }
}

}  // namespace

std::string TSQLItem::WritelnZSQL(std::string_view Select, TSQL& SQL, std::string_view Naz,
                                  platform::StdOutput& out) {
  std::string status = "NIC";
  try {
    auto query = SQL.CreateQuery();
    query->SetText("if OBJECT_ID(N'dbo." + std::string(Naz) + "') is not null select 1 else select 0");
    query->Open();
    if (query->Fields(0).AsInteger() != 1) return "Nebyl nalezen přehled: " + std::string(Naz);
    query->Close();
    query->SetText(Select);
    // One row at a time: a view of any size is exported in constant memory.
    query->OpenStreaming();
    const int count = query->FieldCount();
    std::string line;
    while (!query->Eof()) {
      line.clear();
      for (int i = 0; i < count; ++i) {
        const Field f = query->Fields(i);
        if (!f.IsNull()) AppendValue(line, f);
        if (i < count - 1) line += ';';
      }
      out.write_line(line);
      query->Next();
    }
    status = "OK";
  } catch (const std::exception& e) {
    // A message of several lines must not pass for data lines.
    out.write_line(platform::ExceptionClassName(e) + ": " + TextNaCSVText(e.what()));
  }
  return status;
}
