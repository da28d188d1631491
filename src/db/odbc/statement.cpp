#include "db/odbc/statement.h"

#include <limits>
#include <optional>

#include "db/odbc/odbc_error.h"
#include "text/numbers.h"
#include "text/unicode.h"

namespace odbc {
namespace {

// SQL Server types of Microsoft's msodbcsql.h; FreeTDS reports the same numbers.
constexpr SQLSMALLINT kSsVariant = -150;
constexpr SQLSMALLINT kSsXml = -152;
constexpr SQLSMALLINT kSsTime2 = -154;
constexpr SQLSMALLINT kSsTimestampOffset = -155;

// The text's length as ODBC takes it. An import batch is a few megabytes at most.
SQLINTEGER text_length(std::size_t units) {
  if (units > static_cast<std::size_t>(std::numeric_limits<SQLINTEGER>::max()))
    throw DatabaseError("The statement text is too long for the ODBC driver", {});
  return static_cast<SQLINTEGER>(units);
}

// The driver only reads the text.
SQLRETURN exec_direct_utf8(SQLHSTMT statement, std::string_view text) {
  // The driver converts the text for the server as it sends it: broken UTF-8 would arrive
  // as whatever its converter makes of it, where the wide form carries U+FFFD.
  if (!text::is_valid_utf8(text)) {
    const std::string repaired = text::utf8_from_utf16(text::utf16_from_utf8(text));
    return exec_direct_utf8(statement, repaired);
  }
  return SQLExecDirect(statement, reinterpret_cast<SQLCHAR*>(const_cast<char*>(text.data())), text_length(text.size()));
}

SQLRETURN exec_direct_wide(SQLHSTMT statement, std::string_view text) {
  WideText wide = to_wide(text);
  return SQLExecDirectW(statement, wide.data(), text_length(wide.size()));
}

}  // namespace

FieldKind kind_of_sql_type(SQLSMALLINT sql_type, std::string_view type_name) {
  switch (sql_type) {
    case SQL_CHAR: case SQL_VARCHAR: case SQL_LONGVARCHAR: return FieldKind::NarrowText;
    case SQL_WCHAR: case SQL_WVARCHAR: case SQL_WLONGVARCHAR: return FieldKind::WideText;
    case kSsVariant: return FieldKind::Variant;
    case SQL_TINYINT: return FieldKind::UInt8;
    case SQL_SMALLINT: return FieldKind::Int16;
    case SQL_INTEGER: return FieldKind::Int32;
    case SQL_BIGINT: return FieldKind::Int64;
    case SQL_BIT: return FieldKind::Boolean;
    case SQL_REAL: return FieldKind::Single;
    case SQL_FLOAT: case SQL_DOUBLE: return FieldKind::Double;
    case SQL_DECIMAL: case SQL_NUMERIC:
      return type_name == "money" || type_name == "smallmoney" ? FieldKind::Currency : FieldKind::Double;
    case SQL_TYPE_TIMESTAMP: case SQL_DATETIME: return FieldKind::DateTime;
    case SQL_TYPE_DATE: return FieldKind::Date;
    case SQL_TYPE_TIME: case kSsTime2: return FieldKind::Time;
    case kSsTimestampOffset: return FieldKind::TimeStamp;
    case SQL_BINARY: case SQL_VARBINARY: return FieldKind::Bytes;
    case SQL_LONGVARBINARY: return FieldKind::Blob;
    case SQL_GUID: return FieldKind::Guid;
    case kSsXml: return FieldKind::Memo;
    default: return FieldKind::Memo;
  }
}

Statement::Statement(const Connection& connection)
    : dbc_(connection.get()), utf8_text_(connection.data_forms().utf8_text), buffer_(4096) {
  SQLHANDLE h = SQL_NULL_HANDLE;
  odbc::check(SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &h), SQL_HANDLE_DBC, dbc_, "SQLAllocHandle", dbc_);
  handle_ = StmtHandle(h);
}

void Statement::set_timeout(int seconds) {
  check(SQLSetStmtAttr(handle_.get(), SQL_ATTR_QUERY_TIMEOUT,
                       reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(seconds)), 0),
        "SQLSetStmtAttr");
}

void Statement::check(SQLRETURN rc, const char* what) const {
  odbc::check(rc, SQL_HANDLE_STMT, handle_.get(), what, dbc_);
}

SQLRETURN Statement::send(std::string_view text) {
  columns_.clear();
  const SQLRETURN rc = utf8_text_ ? exec_direct_utf8(handle_.get(), text) : exec_direct_wide(handle_.get(), text);
  if (rc == SQL_ERROR) {
    SQLINTEGER records = 0;
    SQLGetDiagField(SQL_HANDLE_STMT, handle_.get(), 0, SQL_DIAG_NUMBER, &records, 0, nullptr);
    // FreeTDS counts a "?" outside quotes and comments as a parameter marker and, with
    // nothing bound, refuses the text before sending it, giving no reason.
    if (records == 0) {
      throw DatabaseError("The ODBC driver refused the text without a reason (a ? outside quotes and comments "
                     "is a parameter marker to FreeTDS)",
                     {});
    }
  }
  return rc;
}

bool Statement::execute_until(std::string_view text, const ResultFilter& wanted) {
  std::optional<DatabaseError> first_error;
  // Each result of the batch in turn: SQL_ERROR is a result too, and SQLMoreResults goes
  // on past it to what the batch did after the error.
  for (SQLRETURN rc = send(text); rc != SQL_NO_DATA; rc = SQLMoreResults(handle_.get())) {
    try {
      check(rc, "SQLExecDirect");
    } catch (const DatabaseError& e) {
      if (e.connection_dead()) throw;
      if (!first_error) first_error = e;
      continue;
    }
    SQLSMALLINT count = 0;
    check(SQLNumResultCols(handle_.get(), &count), "SQLNumResultCols");
    if (count == 0) continue;
    describe(count);
    if (wanted(columns_)) return true;
  }
  columns_.clear();
  if (first_error) throw *first_error;
  return false;
}

bool Statement::execute(std::string_view text) {
  const SQLRETURN rc = send(text);
  check(rc, "SQLExecDirect");
  if (rc == SQL_NO_DATA) {
    // The first statement returned nothing; later ones of the batch still may.
    const SQLRETURN more = SQLMoreResults(handle_.get());
    check(more, "SQLMoreResults");
    if (more == SQL_NO_DATA) return false;
  }
  return move_to_result_with_columns();
}

bool Statement::move_to_result_with_columns() {
  for (;;) {
    SQLSMALLINT count = 0;
    check(SQLNumResultCols(handle_.get(), &count), "SQLNumResultCols");
    if (count > 0) {
      describe(count);
      return true;
    }
    const SQLRETURN rc = SQLMoreResults(handle_.get());
    check(rc, "SQLMoreResults");
    if (rc == SQL_NO_DATA) return false;
  }
}

void Statement::describe(SQLSMALLINT count) {
  columns_.clear();
  sql_types_.clear();
  sizes_.clear();
  for (SQLUSMALLINT i = 1; i <= static_cast<SQLUSMALLINT>(count); ++i) {
    SQLWCHAR name[256];
    SQLSMALLINT name_len = 0, type = 0, digits = 0, nullable = 0;
    SQLULEN size = 0;
    check(SQLDescribeColW(handle_.get(), i, name, 256, &name_len, &type, &size, &digits, &nullable),
          "SQLDescribeCol");
    sql_types_.push_back(type);
    sizes_.push_back(size);
    std::string type_name;
    if (type == SQL_DECIMAL || type == SQL_NUMERIC) {
      SQLWCHAR tn[64];
      SQLSMALLINT tn_len = 0;
      check(SQLColAttributeW(handle_.get(), i, SQL_DESC_TYPE_NAME, tn, sizeof tn, &tn_len, nullptr),
            "SQLColAttribute");
      type_name = from_wide(tn, std::min<std::size_t>(static_cast<std::size_t>(tn_len) / sizeof(SQLWCHAR), 63));
    }
    columns_.push_back({from_wide(name, std::min<std::size_t>(static_cast<std::size_t>(name_len), 255)),
                        kind_of_sql_type(type, type_name)});
  }
}

void Statement::finish_batch() {
  for (;;) {
    const SQLRETURN more = SQLMoreResults(handle_.get());
    check(more, "SQLMoreResults");
    if (more == SQL_NO_DATA) return;
  }
}

bool Statement::fetch(std::vector<FieldValue>& row) {
  if (fetch_in_result(row)) return true;
  finish_batch();
  return false;
}

bool Statement::next_result() {
  const SQLRETURN rc = SQLMoreResults(handle_.get());
  check(rc, "SQLMoreResults");
  if (rc == SQL_NO_DATA) {
    columns_.clear();
    return false;
  }
  return move_to_result_with_columns();
}

bool Statement::fetch_in_result(std::vector<FieldValue>& row) {
  const SQLRETURN rc = SQLFetch(handle_.get());
  check(rc, "SQLFetch");
  if (rc == SQL_NO_DATA) return false;
  row.resize(columns_.size());
  for (std::size_t i = 0; i < columns_.size(); ++i) {
    read_column(static_cast<SQLUSMALLINT>(i + 1), columns_[i].kind, row[i]);
  }
  return true;
}

bool Statement::read_wide(SQLUSMALLINT index) {
  wide_.clear();
  const SQLLEN bytes = static_cast<SQLLEN>(buffer_.size() * sizeof(SQLWCHAR));
  for (;;) {
    SQLLEN ind = 0;
    const SQLRETURN rc = SQLGetData(handle_.get(), index, SQL_C_WCHAR, buffer_.data(), bytes, &ind);
    check(rc, "SQLGetData");
    if (rc == SQL_NO_DATA) return true;
    if (ind == SQL_NULL_DATA) return false;
    if (rc == SQL_SUCCESS) {
      wide_.append(buffer_.data(), static_cast<std::size_t>(ind) / sizeof(SQLWCHAR));
      return true;
    }
    // Truncated: the buffer is full but for the terminating zero.
    wide_.append(buffer_.data(), buffer_.size() - 1);
  }
}

void Statement::read_column(SQLUSMALLINT index, FieldKind kind, FieldValue& out) {
  SQLLEN ind = 0;
  switch (kind) {
    case FieldKind::UInt8: case FieldKind::Int16: case FieldKind::Int32: case FieldKind::Int64:
    case FieldKind::Boolean: {
      SQLBIGINT v = 0;
      check(SQLGetData(handle_.get(), index, SQL_C_SBIGINT, &v, sizeof v, &ind), "SQLGetData");
      if (ind == SQL_NULL_DATA) out = std::monostate{};
      else out = static_cast<std::int64_t>(v);
      return;
    }
    case FieldKind::Single: case FieldKind::Double: {
      // decimal and numeric go the text way below: FreeTDS's SQL_C_NUMERIC drops the scale.
      const SQLSMALLINT t = sql_types_[index - 1];
      if (t != SQL_REAL && t != SQL_FLOAT && t != SQL_DOUBLE) break;
      double v = 0;
      check(SQLGetData(handle_.get(), index, SQL_C_DOUBLE, &v, sizeof v, &ind), "SQLGetData");
      if (ind == SQL_NULL_DATA) out = std::monostate{};
      else out = v;
      return;
    }
    case FieldKind::DateTime: {
      SQL_TIMESTAMP_STRUCT ts{};
      check(SQLGetData(handle_.get(), index, SQL_C_TYPE_TIMESTAMP, &ts, sizeof ts, &ind), "SQLGetData");
      if (ind == SQL_NULL_DATA) out = std::monostate{};
      else out = SqlTimestamp{ts.year, ts.month, ts.day, ts.hour, ts.minute, ts.second, ts.fraction};
      return;
    }
    default:
      break;
  }
  if (kind == FieldKind::Single || kind == FieldKind::Double || kind == FieldKind::Currency) {
    if (!read_wide(index)) {
      out = std::monostate{};
      return;
    }
    out = text::read_driver_real(from_wide(wide_));
    return;
  }
  if (!read_wide(index)) {
    out = std::monostate{};
    return;
  }
  // Trailing blanks of fixed- and variable-width character data are not part of the value.
  std::size_t n = wide_.size();
  if (kind == FieldKind::NarrowText || kind == FieldKind::WideText) {
    while (n > 0 && wide_[n - 1] == u' ') --n;
  }
  std::string* s = std::get_if<std::string>(&out);
  if (!s) s = &out.emplace<std::string>();
  s->clear();
  append_from_wide(*s, wide_.data(), n);
}

}  // namespace odbc
