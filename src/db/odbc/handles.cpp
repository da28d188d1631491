#include "db/odbc/handles.h"

#include <vector>

#include "db/odbc/odbc_error.h"
#include "db/odbc/wide_text.h"

namespace odbc {
namespace {

// Drivers put "[vendor][component]" ahead of every message; error lines show the message.
std::string StripVendorPrefix(std::string text) {
  std::size_t pos = 0;
  while (pos < text.size() && text[pos] == '[') {
    const std::size_t close = text.find(']', pos);
    if (close == std::string::npos) break;
    pos = close + 1;
  }
  return text.substr(pos);
}

std::vector<DiagRecord> ReadDiagRecords(SQLSMALLINT type, SQLHANDLE handle) {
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
    records.push_back({FromWide(state, 5), native, StripVendorPrefix(FromWide(text.data(), n))});
  }
  return records;
}

bool ConnectionDead(SQLHDBC dbc) {
  if (dbc == SQL_NULL_HDBC) return false;
  SQLUINTEGER dead = SQL_CD_FALSE;
  const SQLRETURN rc = SQLGetConnectAttrW(dbc, SQL_ATTR_CONNECTION_DEAD, &dead, 0, nullptr);
  return SQL_SUCCEEDED(rc) && dead == SQL_CD_TRUE;
}

}  // namespace

void Check(SQLRETURN rc, SQLSMALLINT type, SQLHANDLE handle, const char* what, SQLHDBC dbc) {
  if (rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO || rc == SQL_NO_DATA) return;
  std::vector<DiagRecord> records = ReadDiagRecords(type, handle);
  std::string message = JoinMessages(records);
  if (message.empty()) message = std::string(what) + " failed (ODBC return code " + std::to_string(rc) + ")";
  throw EMSError(std::move(message), std::move(records), ConnectionDead(dbc));
}

}  // namespace odbc
