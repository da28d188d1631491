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

namespace {

// "name" (library), for the lists an operator reads.
std::string described(const std::string& name, const std::string& library) {
  return "\"" + name + "\"" + (library.empty() ? "" : " (" + library + ")");
}

std::string described_list(const std::vector<std::string>& names, const LibraryLookup& library_of) {
  std::string out;
  for (const std::string& name : names) out += (out.empty() ? "" : ", ") + described(name, library_of(name));
  return out.empty() ? "none" : out;
}

// The registered drivers in the order they are tried without a configured one.
std::vector<Driver> default_candidates(const std::vector<std::string>& installed, const LibraryLookup& library_of) {
  std::vector<Driver> candidates;
  std::vector<bool> taken(installed.size());
  for (const std::string& preferred : preferred_drivers()) {
    for (std::size_t i = 0; i < installed.size(); ++i) {
      if (taken[i] || !text::equal_ignoring_ascii_case(installed[i], preferred)) continue;
      taken[i] = true;
      candidates.push_back(describe_driver(installed[i], library_of(installed[i])));
    }
  }
  // Known by its library, whatever it was registered as ("TDS", "MSSQL").
  for (std::size_t i = 0; i < installed.size(); ++i) {
    if (taken[i]) continue;
    Driver d = describe_driver(installed[i], library_of(installed[i]));
    if (d.family != DriverFamily::Unknown) candidates.push_back(std::move(d));
  }
  return candidates;
}

}  // namespace

Driver choose_driver(const std::vector<std::string>& installed, std::string_view configured,
                     const LibraryLookup& library_of, bool unregistered_is_file, const LibraryCheck& check_library) {
  const auto registered = std::find_if(installed.begin(), installed.end(), [&](const std::string& have) {
    return !configured.empty() && text::equal_ignoring_ascii_case(have, configured);
  });
  // A configured driver whose library does not load is reported by the connect, after the
  // settings' own checks.
  if (registered != installed.end()) return describe_driver(*registered, library_of(*registered));
  if (!configured.empty()) {
    if (unregistered_is_file) return describe_driver(std::string(configured), std::string(configured));
    throw DatabaseError("The ODBC driver \"" + std::string(configured) +
                            "\" is not installed. Installed drivers: " + quoted_list(installed),
                        Cause::DriverMissing, {}, installed);
  }
  std::vector<std::string> passed_over;
  for (Driver& d : default_candidates(installed, library_of)) {
    if (const std::string why = check_library(d); !why.empty()) {
      passed_over.push_back(described(d.name, d.library) + ": " + why);
      continue;
    }
    d.passed_over = std::move(passed_over);
    return d;
  }
  std::string message = "No usable ODBC driver for SQL Server is installed. Installed drivers: " +
                        described_list(installed, library_of);
  for (const std::string& p : passed_over) message += "; " + p;
  throw DatabaseError(message, Cause::DriverMissing, {}, installed);
}

}  // namespace odbc
