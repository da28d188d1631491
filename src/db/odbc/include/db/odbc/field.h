// Columns and values of a result set, as the query object hands them out.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "text/numbers.h"

namespace odbc {

// Field kinds, from the column's declared SQL Server type (never from the value at hand).
enum class FieldKind {
  Unknown,
  NarrowText,  // char, varchar, text
  WideText,    // nchar, nvarchar, ntext
  Variant,     // sql_variant
  UInt8,       // tinyint
  Int16,
  Int32,
  Int64,
  Boolean,     // bit
  Single,      // real
  Double,      // float, decimal, numeric
  Currency,    // money, smallmoney
  DateTime,    // datetime, smalldatetime, datetime2
  Date,
  Time,
  TimeStamp,   // datetimeoffset
  Bytes,       // binary, varbinary
  Blob,        // image, varbinary(max)
  Guid,        // uniqueidentifier
  Memo,        // xml and any other type
};

// A date and time as the server stores it, without any time-zone meaning.
struct SqlTimestamp {
  int year = 1900, month = 1, day = 1, hour = 0, minute = 0, second = 0;
  std::uint32_t fraction_ns = 0;
  bool operator==(const SqlTimestamp&) const = default;
};

// Seconds between `t` and 1970-01-01 00:00:00, after rounding `t` to whole milliseconds;
// the fraction is dropped toward 1970.
std::int64_t unix_seconds(const SqlTimestamp& t);

// NULL, integer kinds and bit, floating kinds (decimal and money converted), text (UTF-8,
// trailing blanks of character data trimmed; also the text form of the kinds read as text:
// date, time, datetimeoffset, binary as hex, uniqueidentifier, xml), date and time.
using FieldValue = std::variant<std::monostate, std::int64_t, double, std::string, SqlTimestamp>;

struct ColumnDesc {
  std::string name;
  FieldKind kind = FieldKind::Unknown;
};

// Read access to one column of the current row. Conversions that make no sense (text that
// is no number read as an integer, a date read as a float) throw ConvertError.
class Field {
 public:
  Field(const ColumnDesc& desc, const FieldValue& value) : desc_(&desc), value_(&value) {}

  const std::string& name() const { return desc_->name; }
  FieldKind kind() const { return desc_->kind; }
  bool is_null() const { return std::holds_alternative<std::monostate>(*value_); }
  const FieldValue& value() const { return *value_; }

  // NULL reads as 0, false or the empty text.
  std::int64_t as_int64() const;
  // Throws ConvertError when the value does not fit 32 bits.
  std::int32_t as_int32() const;
  double as_double() const;
  bool as_bool() const;
  // Integers in decimal, floats shortest round-trip with ".", date-times as
  // "yyyy-mm-dd hh:nn:ss[.fff]".
  std::string as_string() const;
  // Throws ConvertError unless the value is a date and time.
  SqlTimestamp as_timestamp() const;

 private:
  const ColumnDesc* desc_;
  const FieldValue* value_;
};

}  // namespace odbc
