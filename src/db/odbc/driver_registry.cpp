#include "db/odbc/driver_registry.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#ifndef _WIN32
#include <odbcinst.h>

#include "db/odbc/driver_manager.h"
#endif

#include "db/odbc/wide_text.h"
#ifdef _WIN32
#include "platform/windows_text.h"
#endif

namespace odbc {
namespace {

#ifdef _WIN32

std::vector<std::string> installed_drivers(SQLHENV env) {
  std::vector<std::string> names;
  SQLUSMALLINT direction = SQL_FETCH_FIRST;
  for (;;) {
    SQLWCHAR name[512];
    SQLWCHAR attrs[2048];
    SQLSMALLINT name_len = 0;
    SQLSMALLINT attrs_len = 0;
    const SQLRETURN rc = SQLDriversW(env, direction, name, 512, &name_len, attrs, 2048, &attrs_len);
    if (!SQL_SUCCEEDED(rc)) break;
    names.push_back(from_wide(name, std::min<std::size_t>(static_cast<std::size_t>(name_len), 511)));
    direction = SQL_FETCH_NEXT;
  }
  return names;
}

// The driver key's "Driver" value, the full path of its DLL, read from the registry itself:
// the installer's SQLGetPrivateProfileString reads the user's keys under Wine, where
// Windows reads the machine's, which is where drivers are registered.
std::string registered_library(const std::string& name) {
  const std::wstring key = L"SOFTWARE\\ODBC\\ODBCINST.INI\\" + platform::to_wide(name);
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    DWORD bytes = static_cast<DWORD>(path.size() * sizeof(wchar_t));
    const LSTATUS rc = RegGetValueW(HKEY_LOCAL_MACHINE, key.c_str(), L"Driver",
                                    RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND, nullptr, path.data(), &bytes);
    if (rc == ERROR_MORE_DATA && path.size() < 32768) {
      path.resize(bytes / sizeof(wchar_t) + 1);
      continue;
    }
    if (rc != ERROR_SUCCESS) return {};
    path.resize(bytes / sizeof(wchar_t));
    while (!path.empty() && path.back() == L'\0') path.pop_back();
    return platform::from_wide(path);
  }
}

constexpr bool kUnregisteredIsFile = false;

// Windows' driver manager loads a driver itself, and says so (IM003) when it cannot; a
// registered library is not loaded ahead of it.
std::string library_problem(const Driver&) { return {}; }

#else

std::vector<std::string> installed_drivers(SQLHENV) {
  // unixODBC's SQLDrivers reads odbcinst.ini anew for the list, for every driver and for
  // each driver's attributes; the installer reads it once for the same list of names.
  // Names one after another, each ended by a zero byte, then an empty one. A list cut short
  // at the end of the buffer may lack both ends: the two bytes held back end it.
  std::vector<std::string> names;
  std::vector<char> list(16 * 1024, '\0');
  WORD length = 0;
  if (!SQLGetInstalledDrivers(list.data(), static_cast<WORD>(list.size() - 2), &length)) return names;
  const char* const end = list.data() + list.size() - 2;
  for (const char* name = list.data(); name < end && *name != '\0'; name += std::strlen(name) + 1) {
    names.emplace_back(name);
  }
  return names;
}

// The file odbcinst.ini names for the driver, as unixODBC reads it: Driver64 first.
std::string registered_library(const std::string& name) {
  char file[1024] = "";
  for (const char* key : {"Driver64", "Driver"}) {
    SQLGetPrivateProfileString(name.c_str(), key, "", file, static_cast<int>(sizeof file), "ODBCINST.INI");
    if (file[0] != '\0') break;
  }
  return file;
}

constexpr bool kUnregisteredIsFile = true;

std::string library_problem(const Driver& driver) { return driver_library_problem(driver); }

#endif

}  // namespace

Driver find_driver(std::string_view configured, SQLHENV env) {
  return choose_driver(installed_drivers(env), configured, registered_library, kUnregisteredIsFile, library_problem);
}

}  // namespace odbc
