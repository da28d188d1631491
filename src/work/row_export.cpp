#include "work/row_export.h"

#include <algorithm>
#include <exception>

#include "db/erp_objects.h"
#include "text/line_text.h"
#include "text/numbers.h"
#include "text/unicode.h"

namespace work {

namespace {

constexpr std::string_view kUnknownKindText = "Neznámá položka";

// How a column's values are written, decided once for the result set from the column's
// kind and the form the driver hands its values in.
enum class Writer { Skip, UnknownKind, Text, Integer, Boolean, Real, DecimalText, Decimal, DateTime };

Writer writer_of(db::FieldKind kind, db::RowBlock::Form form) {
  using Form = db::RowBlock::Form;
  switch (kind) {
    case db::FieldKind::Unknown: return Writer::UnknownKind;
    case db::FieldKind::NarrowText:
    case db::FieldKind::WideText:
    case db::FieldKind::Variant: return Writer::Text;
    case db::FieldKind::UInt8:
    case db::FieldKind::Int16:
    case db::FieldKind::Int32:
    case db::FieldKind::Int64:
      // All 64 bits: a 32-bit read would write wrong numbers for large keys.
      return Writer::Integer;
    case db::FieldKind::Boolean: return Writer::Boolean;
    case db::FieldKind::Single:
    case db::FieldKind::Double:
    case db::FieldKind::Currency:
      // Decimal and money from their exact digits: no detour through a double.
      return form == Form::Decimal ? Writer::Decimal : form == Form::DecimalText ? Writer::DecimalText : Writer::Real;
    case db::FieldKind::DateTime: return Writer::DateTime;
    default: return Writer::Skip;  // kinds that are not exported stay empty
  }
}

char* put(char* to, std::string_view text) { return std::copy(text.begin(), text.end(), to); }

// The most bytes one value of the column takes in a line of this block.
std::size_t most_bytes(Writer writer, const db::RowBlock& block, std::size_t column) {
  switch (writer) {
    case Writer::Skip: return 0;
    case Writer::UnknownKind: return kUnknownKindText.size();
    case Writer::Text: return text::kMostUtf8BytesPerUnit * block.most_text_units(column);
    case Writer::Integer:
    case Writer::DateTime: return text::kMostIntChars;
    case Writer::Boolean: return 5;
    case Writer::Real:
    case Writer::DecimalText:
    case Writer::Decimal: return text::kMostRealChars;
  }
  return 0;
}

// The value of column `c` of row `r`, not NULL, written at `to`; gives the end.
char* put_value(char* to, Writer writer, const db::RowBlock& block, std::size_t c, std::size_t r) {
  switch (writer) {
    case Writer::Skip: return to;
    case Writer::UnknownKind: return put(to, kUnknownKindText);
    case Writer::Text: return text::write_utf8_line_safe(to, block.text(c, r));
    case Writer::Integer: return text::write_int(to, block.int64(c, r));
    case Writer::Boolean: return put(to, block.int64(c, r) != 0 ? "True" : "False");
    case Writer::Real: return text::write_real(to, block.real(c, r));
    case Writer::DecimalText: return text::write_decimal(to, block.decimal_text(c, r));
    case Writer::Decimal: return text::write_decimal(to, block.decimal(c, r));
    case Writer::DateTime: return text::write_int(to, block.unix_time(c, r) - db::kDatabaseClockOffset);
  }
  return to;
}

}  // namespace

ExportOutcome export_view(std::string_view select, db::Session& session, std::string_view view,
                        platform::StdOutput& out) {
  try {
    auto query = session.create_query();
    // One exchange: the query runs whatever the check finds, and is given up unread when the
    // view is missing.
    query->set_lines({"if OBJECT_ID(N'dbo." + std::string(view) + "') is not null select 1 else select 0",
                      std::string(select)});
    // A block of rows at a time, each written before the next block is fetched: a view of
    // any size is exported in constant memory.
    if (!query->open_blocks_after([](const db::Query& check) { return check.field(0).as_int32() == 1; }))
      return {ExportOutcome::Kind::ViewMissing};
    const std::vector<db::ColumnDesc>& columns = query->columns();
    std::vector<Writer> writers;
    for (bool more = !query->eof(); more; more = query->next_block()) {
      const db::RowBlock& block = query->block();
      if (writers.empty()) {
        for (std::size_t c = 0; c < columns.size(); ++c) writers.push_back(writer_of(columns[c].kind, block.form(c)));
      }
      // Each line is written straight into the output, in room sized once for the block.
      std::size_t most = columns.size();  // the separators, and one to spare
      for (std::size_t c = 0; c < columns.size(); ++c) most += most_bytes(writers[c], block, c);
      for (std::size_t r = 0; r < block.size(); ++r) {
        char* to = out.begin_line(most);
        for (std::size_t c = 0; c < columns.size(); ++c) {
          if (c > 0) *to++ = ';';
          if (!block.is_null(c, r)) to = put_value(to, writers[c], block, c, r);
        }
        out.end_line_at(to);
      }
    }
    return {ExportOutcome::Kind::Done};
  } catch (const db::SessionOpenError&) {
    throw;
  } catch (const std::exception& e) {
    // A message of several lines must not pass for data lines.
    out.write_line(std::string(error_line_name(e)) + ": " + text::line_safe(e.what()));
    const auto* database = dynamic_cast<const db::DatabaseError*>(&e);
    return {ExportOutcome::Kind::Failed, database ? database->cause() : db::Cause::Unknown, e.what()};
  }
}

std::string_view error_line_name(const std::exception& error) {
  if (dynamic_cast<const db::DatabaseError*>(&error)) return "EMSError";
  if (dynamic_cast<const text::ConvertError*>(&error)) return "EConvertError";
  if (dynamic_cast<const platform::OutputError*>(&error)) return "EOutputError";
  return "Exception";
}

}  // namespace work
