#include "db/odbc/driver.h"

#include <algorithm>

#include "db/odbc/odbc_error.h"
#include "text/compare.h"

namespace odbc {
namespace {

// The file name without its folder (either separator), in lower case, without "lib".
std::string library_stem(std::string_view library) {
  const auto slash = library.find_last_of("/\\");
  if (slash != std::string_view::npos) library.remove_prefix(slash + 1);
  std::string stem;
  for (char c : library) stem += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  if (stem.rfind("lib", 0) == 0) stem.erase(0, 3);
  return stem;
}

// The number right after `prefix` (and an optional "-"): "msodbcsql-18.3.so" gives 18.
int number_after(std::string_view stem, std::string_view prefix) {
  std::string_view rest = stem.substr(prefix.size());
  if (!rest.empty() && rest.front() == '-') rest.remove_prefix(1);
  int n = 0;
  for (std::size_t i = 0; i < rest.size() && i < 4 && rest[i] >= '0' && rest[i] <= '9'; ++i) n = n * 10 + (rest[i] - '0');
  return n;
}

std::string quoted_list(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& name : names) out += (out.empty() ? "\"" : ", \"") + name + "\"";
  return out.empty() ? "none" : out;
}

}  // namespace

Driver describe_driver(std::string name, std::string library) {
  Driver d;
  d.name = std::move(name);
  d.library = std::move(library);
  const std::string stem = library_stem(d.library);
  if (stem.rfind("tdsodbc", 0) == 0) {
    d.family = DriverFamily::FreeTds;
  } else if (stem.rfind("msodbcsql", 0) == 0) {
    d.family = DriverFamily::MicrosoftOdbc;
    d.major_version = number_after(stem, "msodbcsql");
  } else if (stem.rfind("sqlncli", 0) == 0) {
    d.family = DriverFamily::NativeClient;
  } else if (stem.rfind("sqlsrv32", 0) == 0) {
    d.family = DriverFamily::WindowsSqlServer;
  }
  return d;
}

bool Driver::is_freetds_from(int major, int minor) const {
  // "MM.mm.ssss"
  if (family != DriverFamily::FreeTds || version.size() < 5 || version[2] != '.') return false;
  const int have_major = number_after(version.substr(0, 2), "");
  const int have_minor = number_after(version.substr(3, 2), "");
  return have_major > major || (have_major == major && have_minor >= minor);
}

const std::vector<std::string>& preferred_drivers() {
  static const std::vector<std::string> names = {"ODBC Driver 18 for SQL Server", "ODBC Driver 17 for SQL Server",
                                                 "SQL Server Native Client 11.0", "FreeTDS", "SQL Server"};
  return names;
}

Driver choose_driver(const std::vector<std::string>& installed, std::string_view configured,
                     const LibraryLookup& library_of, bool unregistered_is_file) {
  const auto registered = [&](std::string_view name) {
    return std::find_if(installed.begin(), installed.end(),
                        [&](const std::string& have) { return text::equal_ignoring_ascii_case(have, name); });
  };
  if (!configured.empty()) {
    if (const auto found = registered(configured); found != installed.end())
      return describe_driver(*found, library_of(*found));
    if (unregistered_is_file) return describe_driver(std::string(configured), std::string(configured));
    throw DatabaseError("The ODBC driver \"" + std::string(configured) +
                            "\" is not installed. Installed drivers: " + quoted_list(installed),
                        ErrorKind::DriverMissing);
  }
  for (const std::string& name : preferred_drivers()) {
    if (const auto found = registered(name); found != installed.end())
      return describe_driver(*found, library_of(*found));
  }
  throw DatabaseError("No ODBC driver for SQL Server is installed. Looked for: " + quoted_list(preferred_drivers()),
                      ErrorKind::DriverMissing);
}

}  // namespace odbc
