#include "db/odbc/handles.h"

#include <algorithm>
#include <vector>

#include "db/odbc/odbc_error.h"
#include "db/odbc/wide_text.h"

namespace odbc {
namespace {

// Drivers put "[vendor][component]" ahead of every message; error lines show the message.
std::string strip_vendor_prefix(std::string text) {
  std::size_t pos = 0;
  while (pos < text.size() && text[pos] == '[') {
    const std::size_t close = text.find(']', pos);
    if (close == std::string::npos) break;
    pos = close + 1;
  }
  return text.substr(pos);
}

std::vector<DiagRecord> read_diag_records(SQLSMALLINT type, SQLHANDLE handle) {
  std::vector<DiagRecord> records;
  if (handle == SQL_NULL_HANDLE) return records;
  for (SQLSMALLINT i = 1;; ++i) {
    SQLWCHAR state[6] = {};
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    std::vector<SQLWCHAR> text(1024);
    SQLRETURN rc = SQLGetDiagRecW(type, handle, i, state, &native, text.data(),
                                  static_cast<SQLSMALLINT>(text.size()), &length);
    if (rc == SQL_SUCCESS_WITH_INFO && length >= static_cast<SQLSMALLINT>(text.size())) {
      text.resize(static_cast<std::size_t>(length) + 1);
      rc = SQLGetDiagRecW(type, handle, i, state, &native, text.data(),
                          static_cast<SQLSMALLINT>(text.size()), &length);
    }
    if (!SQL_SUCCEEDED(rc)) break;
    const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(length), text.size() - 1);
    records.push_back({from_wide(state, 5), native, strip_vendor_prefix(from_wide(text.data(), n))});
  }
  return records;
}

bool connection_dead(SQLHDBC dbc) {
  if (dbc == SQL_NULL_HDBC) return false;
  SQLUINTEGER dead = SQL_CD_FALSE;
  const SQLRETURN rc = SQLGetConnectAttrW(dbc, SQL_ATTR_CONNECTION_DEAD, &dead, 0, nullptr);
  return SQL_SUCCEEDED(rc) && dead == SQL_CD_TRUE;
}

}  // namespace

void check(SQLRETURN rc, SQLSMALLINT type, SQLHANDLE handle, const char* what, SQLHDBC dbc) {
  if (rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO || rc == SQL_NO_DATA) return;
  std::vector<DiagRecord> records = read_diag_records(type, handle);
  std::string message = join_messages(records);
  if (message.empty()) message = std::string(what) + " failed (ODBC return code " + std::to_string(rc) + ")";
  throw DatabaseError(std::move(message), std::move(records), connection_dead(dbc));
}

std::optional<DatabaseError> failure_with_rows(SQLRETURN rc, SQLSMALLINT type, SQLHANDLE handle, SQLHDBC dbc) {
  std::vector<DiagRecord> records = read_diag_records(type, handle);
  const bool dead = connection_dead(dbc);
  const bool error = rc == SQL_ERROR || dead || std::any_of(records.begin(), records.end(), [](const DiagRecord& r) {
                       return r.sqlstate.rfind("01", 0) != 0 || r.sqlstate == "01004";
                     });
  if (!error) return std::nullopt;
  std::string message = join_messages(records);
  if (message.empty()) message = "SQLFetch failed (ODBC return code " + std::to_string(rc) + ")";
  return DatabaseError(std::move(message), std::move(records), dead);
}

}  // namespace odbc
