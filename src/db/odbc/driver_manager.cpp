// Each ODBC function the program calls is defined here and forwards to the library that
// takes the process's calls (driver_manager.h): unixODBC's driver manager, loaded at the
// first ODBC call instead of at start so that a run refused before it reaches the database
// does not pay for it, or the FreeTDS driver itself. The installer's functions forward to
// unixODBC's installer library, which the FreeTDS and Microsoft drivers load anyway.
#include "db/odbc/driver_manager.h"

#include <odbcinst.h>
#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include "db/odbc/odbc_error.h"
#include "platform/shared_library.h"

namespace {

platform::SharedLibrary& driver_manager() {
  static platform::SharedLibrary library("libodbc.so.2");
  return library;
}

platform::SharedLibrary& installer() {
  // Of its many functions a run calls two: bound as they are called, and kept to itself
  // (the drivers that need it bind to it as their own dependency).
  static platform::SharedLibrary library("libodbcinst.so.2", platform::SharedLibrary::Binding::Lazy,
                                         platform::SharedLibrary::Scope::Local);
  return library;
}

struct Routing {
  std::mutex mutex;
  bool decided = false;
  std::string library;                                   // the driver library of the first decision
  std::unique_ptr<platform::SharedLibrary> driver_library;  // set when calls skip the manager
};

Routing& routing() {
  static Routing state;
  return state;
}

// The library every forwarded call goes to, fixed at the first call.
platform::SharedLibrary& odbc_calls() {
  static platform::SharedLibrary& target = []() -> platform::SharedLibrary& {
    Routing& r = routing();
    const std::lock_guard lock(r.mutex);
    r.decided = true;
    return r.driver_library ? *r.driver_library : driver_manager();
  }();
  return target;
}

// Calls the function of the same name as `Declared` in `Library`, looked up once. Throws
// platform::LibraryError when the library is not installed.
template <auto& Declared, auto& Library = odbc_calls, class... Args>
auto forward(const char* name, Args... args) {
  using Function = std::remove_reference_t<decltype(Declared)>*;
  static const Function function = Library().template function<Function>(name);
  return function(args...);
}

// The driver's library, loaded; null when it does not load (`why` then says why). Loaded as
// the driver manager loads drivers: bound lazily (binding all of GnuTLS and Kerberos, which
// FreeTDS links, at load would cost more than the calls saved) and kept out of the global
// scope.
std::unique_ptr<platform::SharedLibrary> load_driver_library(const std::string& file, std::string* why = nullptr) {
  // unixODBC looks for a file named without a folder also in the odbc folder beside its own
  // libraries, where Debian puts the FreeTDS it registers as plain "libtdsodbc.so". Looked in
  // first: the loader's search of the system's folders for a plain name fails there some
  // ninety system calls later.
  std::vector<std::string> candidates;
  if (file.find('/') == std::string::npos) {
    const std::filesystem::path folder = installer().folder();
    if (!folder.empty()) candidates.push_back((folder / "odbc" / file).string());
  }
  candidates.push_back(file);
  for (const std::string& candidate : candidates) {
    auto library = std::make_unique<platform::SharedLibrary>(candidate, platform::SharedLibrary::Binding::Lazy,
                                                              platform::SharedLibrary::Scope::Local);
    if (library->load()) return library;
    if (why && candidate == file) *why = library->failure();  // in the words the registration has
  }
  return nullptr;
}

}  // namespace

namespace odbc {

std::string driver_library_problem(const Driver& driver) {
  if (driver.library.empty()) return "no library is registered for it";
  std::string why;
  return load_driver_library(driver.library, &why) ? std::string() : why;
}

void route_calls_for_driver(const Driver& driver) {
  Routing& r = routing();
  const std::lock_guard lock(r.mutex);
  if (!r.decided) {
    r.decided = true;
    r.library = driver.library;
    if (driver.family == DriverFamily::FreeTds && !driver.library.empty())
      r.driver_library = load_driver_library(driver.library);
    return;
  }
  // Another name for the same library is the same driver.
  if (r.driver_library && driver.library != r.library) {
    throw DatabaseError("This process calls the driver " + r.library + " directly and cannot also use " + driver.name,
                        Cause::Unknown);
  }
}

}  // namespace odbc

extern "C" {

SQLRETURN SQL_API SQLAllocHandle(SQLSMALLINT type, SQLHANDLE input, SQLHANDLE* output) {
  return forward<SQLAllocHandle>("SQLAllocHandle", type, input, output);
}

SQLRETURN SQL_API SQLFreeHandle(SQLSMALLINT type, SQLHANDLE handle) {
  return forward<SQLFreeHandle>("SQLFreeHandle", type, handle);
}

SQLRETURN SQL_API SQLSetEnvAttr(SQLHENV env, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER length) {
  return forward<SQLSetEnvAttr>("SQLSetEnvAttr", env, attribute, value, length);
}

SQLRETURN SQL_API SQLSetConnectAttrW(SQLHDBC dbc, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER length) {
  return forward<SQLSetConnectAttrW>("SQLSetConnectAttrW", dbc, attribute, value, length);
}

SQLRETURN SQL_API SQLGetConnectAttrW(SQLHDBC dbc, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER value_max,
                                     SQLINTEGER* length) {
  return forward<SQLGetConnectAttrW>("SQLGetConnectAttrW", dbc, attribute, value, value_max, length);
}

SQLRETURN SQL_API SQLDriverConnectW(SQLHDBC dbc, SQLHWND window, SQLWCHAR* in, SQLSMALLINT in_length, SQLWCHAR* out,
                                    SQLSMALLINT out_max, SQLSMALLINT* out_length, SQLUSMALLINT completion) {
  return forward<SQLDriverConnectW>("SQLDriverConnectW", dbc, window, in, in_length, out, out_max, out_length,
                                    completion);
}

SQLRETURN SQL_API SQLDisconnect(SQLHDBC dbc) { return forward<SQLDisconnect>("SQLDisconnect", dbc); }

SQLRETURN SQL_API SQLGetInfoW(SQLHDBC dbc, SQLUSMALLINT type, SQLPOINTER value, SQLSMALLINT value_max,
                              SQLSMALLINT* length) {
  return forward<SQLGetInfoW>("SQLGetInfoW", dbc, type, value, value_max, length);
}

SQLRETURN SQL_API SQLExecDirect(SQLHSTMT stmt, SQLCHAR* text, SQLINTEGER length) {
  return forward<SQLExecDirect>("SQLExecDirect", stmt, text, length);
}

SQLRETURN SQL_API SQLExecDirectW(SQLHSTMT stmt, SQLWCHAR* text, SQLINTEGER length) {
  return forward<SQLExecDirectW>("SQLExecDirectW", stmt, text, length);
}

SQLRETURN SQL_API SQLSetStmtAttr(SQLHSTMT stmt, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER length) {
  return forward<SQLSetStmtAttr>("SQLSetStmtAttr", stmt, attribute, value, length);
}

SQLRETURN SQL_API SQLNumResultCols(SQLHSTMT stmt, SQLSMALLINT* count) {
  return forward<SQLNumResultCols>("SQLNumResultCols", stmt, count);
}

SQLRETURN SQL_API SQLDescribeColW(SQLHSTMT stmt, SQLUSMALLINT column, SQLWCHAR* name, SQLSMALLINT name_max,
                                  SQLSMALLINT* name_length, SQLSMALLINT* type, SQLULEN* size, SQLSMALLINT* digits,
                                  SQLSMALLINT* nullable) {
  return forward<SQLDescribeColW>("SQLDescribeColW", stmt, column, name, name_max, name_length, type, size, digits,
                                  nullable);
}

SQLRETURN SQL_API SQLColAttributeW(SQLHSTMT stmt, SQLUSMALLINT column, SQLUSMALLINT field, SQLPOINTER text,
                                   SQLSMALLINT text_max, SQLSMALLINT* text_length, SQLLEN* number) {
  return forward<SQLColAttributeW>("SQLColAttributeW", stmt, column, field, text, text_max, text_length, number);
}

SQLRETURN SQL_API SQLBindCol(SQLHSTMT stmt, SQLUSMALLINT column, SQLSMALLINT type, SQLPOINTER value,
                             SQLLEN value_max, SQLLEN* length) {
  return forward<SQLBindCol>("SQLBindCol", stmt, column, type, value, value_max, length);
}

SQLRETURN SQL_API SQLFetch(SQLHSTMT stmt) { return forward<SQLFetch>("SQLFetch", stmt); }

SQLRETURN SQL_API SQLGetData(SQLHSTMT stmt, SQLUSMALLINT column, SQLSMALLINT type, SQLPOINTER value,
                             SQLLEN value_max, SQLLEN* length) {
  return forward<SQLGetData>("SQLGetData", stmt, column, type, value, value_max, length);
}

SQLRETURN SQL_API SQLMoreResults(SQLHSTMT stmt) { return forward<SQLMoreResults>("SQLMoreResults", stmt); }

SQLRETURN SQL_API SQLFreeStmt(SQLHSTMT stmt, SQLUSMALLINT option) {
  return forward<SQLFreeStmt>("SQLFreeStmt", stmt, option);
}

SQLRETURN SQL_API SQLGetDiagRecW(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT record, SQLWCHAR* state,
                                 SQLINTEGER* native, SQLWCHAR* message, SQLSMALLINT message_max,
                                 SQLSMALLINT* message_length) {
  return forward<SQLGetDiagRecW>("SQLGetDiagRecW", type, handle, record, state, native, message, message_max,
                                 message_length);
}

SQLRETURN SQL_API SQLGetDiagField(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT record, SQLSMALLINT field,
                                  SQLPOINTER value, SQLSMALLINT value_max, SQLSMALLINT* length) {
  return forward<SQLGetDiagField>("SQLGetDiagField", type, handle, record, field, value, value_max, length);
}

BOOL INSTAPI SQLGetInstalledDrivers(LPSTR buffer, WORD buffer_max, WORD* buffer_length) {
  return forward<SQLGetInstalledDrivers, installer>("SQLGetInstalledDrivers", buffer, buffer_max, buffer_length);
}

int INSTAPI SQLGetPrivateProfileString(LPCSTR section, LPCSTR entry, LPCSTR default_value, LPSTR buffer,
                                       int buffer_max, LPCSTR file) {
  return forward<SQLGetPrivateProfileString, installer>("SQLGetPrivateProfileString", section, entry, default_value,
                                                        buffer, buffer_max, file);
}

}  // extern "C"
