// Rows of a result set many at a time, for reading large results fast: values in buffers
// bound once per column, filled by one SQLFetch for a whole block of rows.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "db/odbc/field.h"
#include "db/odbc/handles.h"
#include "text/numbers.h"

namespace odbc {

// Filled by Statement::fetch_block. Values stay valid until the next fetch. Not thread-safe.
class RowBlock {
 public:
  // Which accessor reads the values of a column; fixed for the whole result set.
  enum class Form {
    NotRead,      // date, time, datetimeoffset, binary, GUID, xml: every value reads as NULL
    Text,         // text(): character data, sql_variant, unknown types
    Integer,      // int64(): integer kinds and bit
    Real,         // real(): float and real
    DecimalText,  // decimal_text(): decimal and money as the driver's digits
    Decimal,      // decimal(): decimal and money as stored
    DateTime,     // unix_time(): datetime, smalldatetime, datetime2
  };

  Form form(std::size_t column) const { return columns_[column].form; }
  // Rows in the block.
  std::size_t size() const { return rows_; }
  bool is_null(std::size_t column, std::size_t row) const {
    const Column& c = columns_[column];
    return c.form == Form::NotRead || c.length[row] == SQL_NULL_DATA;
  }
  // Throws text::ConvertError for stored bytes of a width no integer has.
  std::int64_t int64(std::size_t column, std::size_t row) const;
  double real(std::size_t column, std::size_t row) const;
  // Exact digits, "-1234.500000".
  std::string_view decimal_text(std::size_t column, std::size_t row) const {
    const Column& c = columns_[column];
    return {reinterpret_cast<const char*>(&c.data[row * c.width]), static_cast<std::size_t>(c.length[row])};
  }
  // Throws text::ConvertError for stored bytes of a width no decimal or money has.
  text::ScaledDecimal decimal(std::size_t column, std::size_t row) const;
  // UTF-16 as the server sent it; trailing blanks of character data cut.
  std::u16string_view text(std::size_t column, std::size_t row) const;
  // The most UTF-16 units text() gives for a value of `column` in this block.
  std::size_t most_text_units(std::size_t column) const;
  // Seconds between the value, rounded to whole milliseconds, and 1970-01-01 00:00:00, the
  // fraction dropped toward 1970; no time-zone meaning. Throws text::ConvertError for stored
  // bytes of a width no date-time has.
  std::int64_t unix_time(std::size_t column, std::size_t row) const;

 private:
  friend class Statement;

  // One column: `width` bytes a row in `data`, the driver's length or SQL_NULL_DATA a row
  // in `length`.
  struct Column {
    FieldKind kind = FieldKind::Unknown;
    Form form = Form::NotRead;
    SQLSMALLINT c_type = 0;
    bool raw = false;  // read as SQL_C_BINARY: the value as stored
    std::size_t width = 0;
    std::vector<unsigned char> data;
    std::vector<SQLLEN> length;
    std::u16string got;  // text read with SQLGetData, one row at a time
  };

  const unsigned char* bytes(const Column& c, std::size_t row) const { return &c.data[row * c.width]; }

  std::vector<Column> columns_;
  std::size_t rows_ = 0;
  std::size_t capacity_ = 0;   // rows per fetch
  std::size_t most_rows_ = 0;  // the most rows per fetch, which the buffer size allows
  bool bound_ = false;        // false: one row per fetch, read with SQLGetData
};

}  // namespace odbc
