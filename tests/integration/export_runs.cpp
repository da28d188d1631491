#include "integration/export_runs.h"

#include <gtest/gtest.h>

#include <utility>

namespace testsupport {

std::filesystem::path freetds_library() {
  for (const auto& entry : std::filesystem::directory_iterator("/usr/lib")) {
    const auto candidate = entry.path() / "odbc" / "libtdsodbc.so";
    if (std::filesystem::exists(candidate)) return candidate;
  }
  return {};
}

std::string run_line(const IniKeys& ini) {
  QuelvoInstall q;
  q.write_ini(ini);
  auto r = q.run({"-action", "molvarr-currencies"});
  EXPECT_EQ(r.exit_code, 0);
  auto lines = crlf_lines(r.out);
  EXPECT_EQ(lines.size(), 1u) << r.out;
  return lines.empty() ? "" : lines[0];
}

ProcessResult run_export(const IniKeys& ini, std::map<std::string, std::string> env) {
  QuelvoInstall q;
  q.write_ini(ini);
  return q.run({"-action", "molvarr-currencies"}, "C.UTF-8", std::move(env));
}

void expect_connected(const ProcessResult& r, const std::string& what) {
  EXPECT_EQ(r.out.find("ERROR;"), std::string::npos) << what << ": " << r.out;
  EXPECT_NE(r.out.find("\r\n"), std::string::npos) << what << ": no rows";
}

}  // namespace testsupport
