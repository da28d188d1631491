// Owners of ODBC handles: one owner per handle, movable, not copyable; the destructor
// frees the handle and never throws.
#pragma once

#include "db/odbc/odbc_api.h"

#include <optional>
#include <string>
#include <utility>

#include "db/odbc/odbc_error.h"

namespace odbc {

template <SQLSMALLINT Type>
class Handle {
 public:
  Handle() = default;
  explicit Handle(SQLHANDLE h) : h_(h) {}
  ~Handle() { reset(); }
  Handle(Handle&& other) noexcept : h_(std::exchange(other.h_, SQLHANDLE{})) {}
  Handle& operator=(Handle&& other) noexcept {
    if (this != &other) {
      reset();
      h_ = std::exchange(other.h_, SQLHANDLE{});
    }
    return *this;
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;

  SQLHANDLE get() const { return h_; }
  explicit operator bool() const { return h_ != SQL_NULL_HANDLE; }
  void reset() noexcept {
    if (h_ != SQL_NULL_HANDLE) SQLFreeHandle(Type, std::exchange(h_, SQLHANDLE{}));
  }

 private:
  SQLHANDLE h_ = SQL_NULL_HANDLE;
};

using EnvHandle = Handle<SQL_HANDLE_ENV>;
using DbcHandle = Handle<SQL_HANDLE_DBC>;
using StmtHandle = Handle<SQL_HANDLE_STMT>;

// Throws DatabaseError built from the handle's diagnostic records when `rc` is a failure
// (anything but SQL_SUCCESS, SQL_SUCCESS_WITH_INFO and SQL_NO_DATA). `dbc`, when given, is
// asked SQL_ATTR_CONNECTION_DEAD. `what` names the action for a failure without records.
void check(SQLRETURN rc, SQLSMALLINT type, SQLHANDLE handle, const char* what,
           SQLHDBC dbc = SQL_NULL_HDBC);

// For a fetch that returned SQL_ERROR or SQL_SUCCESS_WITH_INFO together with rows: the
// error its diagnostic records describe, or nothing when they are warnings only. A
// truncated value (01004) counts as an error, as does a connection that the driver now
// reports dead (FreeTDS says so with a warning, 01000).
std::optional<DatabaseError> failure_with_rows(SQLRETURN rc, SQLSMALLINT type, SQLHANDLE handle, SQLHDBC dbc);

}  // namespace odbc
