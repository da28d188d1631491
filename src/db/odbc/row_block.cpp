#include "db/odbc/row_block.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "db/odbc/odbc_error.h"
#include "db/odbc/statement.h"
#include "db/odbc/wide_text.h"
#include "text/numbers.h"

namespace odbc {
namespace {

// Characters of text columns longer than this are read one row at a time.
constexpr SQLULEN kLongestBoundText = 4000;
// Digits, sign and point of any decimal or money value, and the terminating zero.
constexpr std::size_t kDecimalTextBytes = 48;
constexpr std::size_t kMostRowsPerBlock = 1024;
// The first block is small, and each full one makes the next this much larger up to the
// buffer's size: a list of a few rows does not pay for a buffer of thousands.
constexpr std::size_t kFirstBlockRows = 16;
constexpr std::size_t kBlockGrowth = 8;

// Kinds whose values are read as text; sql_variant and the unknown kind have no bounded size.
bool is_text(FieldKind kind) {
  return kind == FieldKind::NarrowText || kind == FieldKind::WideText || kind == FieldKind::Variant ||
         kind == FieldKind::Unknown;
}

template <typename Value>
Value stored(const unsigned char* bytes) {
  Value v;
  std::memcpy(&v, bytes, sizeof v);
  return v;
}

[[noreturn]] void throw_width(const char* what, SQLLEN length) {
  throw text::ConvertError(std::string("The driver gave ") + what + " of " + std::to_string(length) + " bytes");
}

// Days from 1900-01-01, where SQL Server counts datetime from, to 1970-01-01.
constexpr std::int64_t kDatetimeEpochDays = 25567;
constexpr std::int64_t kMillisecondsPerDay = 86400000;

}  // namespace

std::int64_t RowBlock::int64(std::size_t column, std::size_t row) const {
  const Column& c = columns_[column];
  const unsigned char* b = bytes(c, row);
  if (!c.raw) return stored<SQLBIGINT>(b);
  switch (c.length[row]) {
    case 1: return stored<std::uint8_t>(b);  // tinyint and bit: unsigned
    case 2: return stored<std::int16_t>(b);
    case 4: return stored<std::int32_t>(b);
    case 8: return stored<std::int64_t>(b);
    default: throw_width("an integer", c.length[row]);
  }
}

double RowBlock::real(std::size_t column, std::size_t row) const {
  const Column& c = columns_[column];
  const unsigned char* b = bytes(c, row);
  if (c.raw && c.length[row] == sizeof(float)) return stored<float>(b);
  if (c.raw && c.length[row] != sizeof(double)) throw_width("a floating-point value", c.length[row]);
  return stored<double>(b);
}

text::ScaledDecimal RowBlock::decimal(std::size_t column, std::size_t row) const {
  const Column& c = columns_[column];
  const unsigned char* b = bytes(c, row);
  switch (c.length[row]) {
    case sizeof(SQL_NUMERIC_STRUCT): {
      const auto n = stored<SQL_NUMERIC_STRUCT>(b);
      text::ScaledDecimal d;
      std::memcpy(&d.low, n.val, sizeof d.low);
      std::memcpy(&d.high, n.val + sizeof d.low, sizeof d.high);
      d.scale = n.scale;
      d.negative = n.sign == 0;
      return d;
    }
    case 8: {
      // money: TDS sends the high 32 bits first, each half in little-endian order.
      const std::int64_t v = static_cast<std::int64_t>(static_cast<std::uint64_t>(stored<std::int32_t>(b)) << 32 |
                                                       stored<std::uint32_t>(b + 4));
      return {v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v), 0, 4, v < 0};
    }
    case 4: {  // smallmoney
      const std::int64_t v = stored<std::int32_t>(b);
      return {static_cast<std::uint64_t>(v < 0 ? -v : v), 0, 4, v < 0};
    }
    default: throw_width("a decimal", c.length[row]);
  }
}

std::u16string_view RowBlock::text(std::size_t column, std::size_t row) const {
  const Column& c = columns_[column];
  std::u16string_view s =
      bound_ ? std::u16string_view(reinterpret_cast<const char16_t*>(bytes(c, row)),
                                   static_cast<std::size_t>(c.length[row]) / sizeof(char16_t))
             : std::u16string_view(c.got);
  // Trailing blanks of fixed- and variable-width character data are not part of the value.
  if (c.kind == FieldKind::NarrowText || c.kind == FieldKind::WideText) {
    while (!s.empty() && s.back() == u' ') s.remove_suffix(1);
  }
  return s;
}

std::size_t RowBlock::most_text_units(std::size_t column) const {
  const Column& c = columns_[column];
  if (!bound_) return c.got.size();
  // SQL_C_WCHAR keeps a unit for the terminating zero.
  return c.width / sizeof(char16_t) - (c.raw ? 0 : 1);
}

std::int64_t RowBlock::unix_time(std::size_t column, std::size_t row) const {
  const Column& c = columns_[column];
  const unsigned char* b = bytes(c, row);
  const SQLLEN length = c.raw ? c.length[row] : static_cast<SQLLEN>(sizeof(SQL_TIMESTAMP_STRUCT));
  switch (length) {
    case 8: {
      // datetime: days since 1900 and 1/300 seconds of the day, the ticks rounded to whole
      // milliseconds (half up) as the driver's own conversion does.
      const std::int64_t days = stored<std::int32_t>(b);
      const std::int64_t ticks = stored<std::uint32_t>(b + 4);
      return ((days - kDatetimeEpochDays) * kMillisecondsPerDay + (20 * ticks + 3) / 6) / 1000;
    }
    case 4: {  // smalldatetime: days since 1900 and minutes of the day
      const std::int64_t days = stored<std::uint16_t>(b);
      const std::int64_t minutes = stored<std::uint16_t>(b + 2);
      return (days - kDatetimeEpochDays) * 86400 + minutes * 60;
    }
    case sizeof(SQL_TIMESTAMP_STRUCT): {
      const auto ts = stored<SQL_TIMESTAMP_STRUCT>(b);
      return unix_seconds(SqlTimestamp{ts.year, ts.month, ts.day, ts.hour, ts.minute, ts.second, ts.fraction});
    }
    default: throw_width("a date and time", length);
  }
}

bool Statement::choose_block_form(RowBlock::Column& c, SQLSMALLINT sql_type, SQLULEN chars, bool raw) {
  bool bindable = true;
  c.raw = raw;
  switch (c.kind) {
    case FieldKind::UInt8: case FieldKind::Int16: case FieldKind::Int32: case FieldKind::Int64:
    case FieldKind::Boolean:
      c.form = RowBlock::Form::Integer;
      c.c_type = SQL_C_SBIGINT;
      c.width = sizeof(SQLBIGINT);
      break;
    case FieldKind::Single: case FieldKind::Double: case FieldKind::Currency:
      if (sql_type == SQL_REAL || sql_type == SQL_FLOAT || sql_type == SQL_DOUBLE) {
        c.form = RowBlock::Form::Real;
        c.c_type = SQL_C_DOUBLE;
        c.width = sizeof(double);
      } else if (raw) {
        c.form = RowBlock::Form::Decimal;
        c.width = sizeof(SQL_NUMERIC_STRUCT);
      } else {
        // SQL_C_NUMERIC takes its scale from the descriptor, 0 unless set (FreeTDS drops
        // the value's): decimal and money are read as the driver's digits.
        c.form = RowBlock::Form::DecimalText;
        c.c_type = SQL_C_CHAR;
        c.width = kDecimalTextBytes;
      }
      break;
    case FieldKind::DateTime:
      c.form = RowBlock::Form::DateTime;
      c.c_type = SQL_C_TYPE_TIMESTAMP;
      c.width = sizeof(SQL_TIMESTAMP_STRUCT);
      break;
    case FieldKind::NarrowText: case FieldKind::WideText: case FieldKind::Variant: case FieldKind::Unknown:
      c.form = RowBlock::Form::Text;
      c.c_type = SQL_C_WCHAR;
      c.raw = raw && c.kind == FieldKind::WideText;
      bindable = c.kind != FieldKind::Variant && c.kind != FieldKind::Unknown && chars != 0 && chars <= kLongestBoundText;
      if (bindable) c.width = (chars + (c.raw ? 0 : 1)) * sizeof(SQLWCHAR);
      break;
    default:
      c.raw = false;
      break;  // date, time, binary, GUID, xml: not offered
  }
  if (c.raw) c.c_type = SQL_C_BINARY;
  return bindable;
}

void Statement::start_blocks(std::size_t buffer_bytes, const DriverDataForms& forms) {
  RowBlock& b = block_;
  b.columns_.assign(columns_.size(), {});
  b.rows_ = 0;
  b.bound_ = true;
  pending_error_.reset();
  // The stored forms are in the machine's order, and text in UTF-16LE.
  const bool raw = forms.raw_values && std::endian::native == std::endian::little;
  std::size_t row_bytes = 0;
  for (std::size_t i = 0; i < columns_.size(); ++i) {
    RowBlock::Column& c = b.columns_[i];
    c.kind = columns_[i].kind;
    if (!choose_block_form(c, sql_types_[i], sizes_[i], raw)) b.bound_ = false;
    if (c.form != RowBlock::Form::NotRead) row_bytes += c.width + sizeof(SQLLEN);
  }
  if (!b.bound_) {
    prepare_row_by_row();
    return;
  }
  b.most_rows_ = std::clamp<std::size_t>(row_bytes == 0 ? kMostRowsPerBlock : buffer_bytes / row_bytes, 1,
                                         kMostRowsPerBlock);
  b.capacity_ = std::min(b.most_rows_, kFirstBlockRows);
  bind_block_buffers();
}

void Statement::prepare_row_by_row() {
  RowBlock& b = block_;
  b.capacity_ = 1;
  for (RowBlock::Column& c : b.columns_) {
    if (c.form == RowBlock::Form::NotRead) continue;
    if (is_text(c.kind)) c.width = 0;
    c.data.resize(c.width);
    c.length.assign(1, SQL_NULL_DATA);
  }
}

void Statement::bind_block_buffers() {
  RowBlock& b = block_;
  status_.assign(b.capacity_, SQL_ROW_NOROW);
  // Microsoft's drivers turn to a server cursor when the array size is set before the
  // statement runs; after SQLExecDirect it only changes how many rows a fetch returns.
  check(SQLSetStmtAttr(handle_.get(), SQL_ATTR_ROW_BIND_TYPE, reinterpret_cast<SQLPOINTER>(SQL_BIND_BY_COLUMN), 0),
        "SQLSetStmtAttr");
  check(SQLSetStmtAttr(handle_.get(), SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(b.capacity_), 0),
        "SQLSetStmtAttr");
  check(SQLSetStmtAttr(handle_.get(), SQL_ATTR_ROWS_FETCHED_PTR, &fetched_, 0), "SQLSetStmtAttr");
  check(SQLSetStmtAttr(handle_.get(), SQL_ATTR_ROW_STATUS_PTR, status_.data(), 0), "SQLSetStmtAttr");
  for (std::size_t i = 0; i < b.columns_.size(); ++i) {
    RowBlock::Column& c = b.columns_[i];
    if (c.form == RowBlock::Form::NotRead) continue;
    c.data.resize(c.width * b.capacity_);
    c.length.assign(b.capacity_, SQL_NULL_DATA);
    check(SQLBindCol(handle_.get(), static_cast<SQLUSMALLINT>(i + 1), c.c_type, c.data.data(),
                     static_cast<SQLLEN>(c.width), c.length.data()),
          "SQLBindCol");
  }
}

std::size_t Statement::fetch_block() {
  RowBlock& b = block_;
  // The block read last, now done with, was full: the next ones are read in larger blocks.
  if (b.bound_ && b.rows_ == b.capacity_ && b.capacity_ < b.most_rows_) {
    b.capacity_ = std::min(b.most_rows_, b.capacity_ * kBlockGrowth);
    bind_block_buffers();
  }
  b.rows_ = 0;
  if (pending_error_) {
    DatabaseError error = std::move(*pending_error_);
    pending_error_.reset();
    throw error;
  }
  fetched_ = 0;
  std::fill(status_.begin(), status_.end(), SQL_ROW_NOROW);
  const SQLRETURN rc = SQLFetch(handle_.get());
  if (rc == SQL_NO_DATA) {
    finish_batch();
    return 0;
  }
  if (!b.bound_) {
    check(rc, "SQLFetch");
    read_row_with_get_data();
    b.rows_ = 1;
    return 1;
  }
  // The rows before a failure arrived: they are handed out first, the failure next time.
  std::size_t rows = 0;
  while (rows < fetched_ && rows < status_.size() &&
         (status_[rows] == SQL_ROW_SUCCESS || status_[rows] == SQL_ROW_SUCCESS_WITH_INFO)) {
    ++rows;
  }
  if (rc == SQL_SUCCESS) {
    b.rows_ = fetched_;
    return b.rows_;
  }
  // SQL_ERROR, or rows with a message that may be an error (a server error after the rows
  // of the block, a truncated value, the driver's note that the connection ended).
  std::optional<DatabaseError> error = failure_with_rows(rc, SQL_HANDLE_STMT, handle_.get(), dbc_);
  if (!error) {
    b.rows_ = fetched_;
    return b.rows_;
  }
  if (rows == 0) throw *error;
  pending_error_ = std::move(error);
  b.rows_ = rows;
  return rows;
}

void Statement::read_row_with_get_data() {
  for (std::size_t i = 0; i < block_.columns_.size(); ++i) {
    RowBlock::Column& c = block_.columns_[i];
    if (c.form == RowBlock::Form::NotRead) continue;
    const auto index = static_cast<SQLUSMALLINT>(i + 1);
    if (!is_text(c.kind)) {
      check(SQLGetData(handle_.get(), index, c.c_type, c.data.data(), static_cast<SQLLEN>(c.width), &c.length[0]),
            "SQLGetData");
      continue;
    }
    // read_wide knows how the driver splits long values.
    if (read_wide(index)) {
      c.got.assign(reinterpret_cast<const char16_t*>(wide_.data()), wide_.size());
      c.length[0] = 0;
    } else {
      c.length[0] = SQL_NULL_DATA;
    }
  }
}

}  // namespace odbc
