#include "db/odbc/freetds_conf.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "db/odbc/odbc_error.h"

namespace odbc {

namespace {

std::mutex& turns() {
  static std::mutex m;
  return m;
}

// The longest value that leaves room for its name on a line FreeTDS reads whole.
constexpr std::size_t kLongestValue = 200;

}  // namespace

bool freetds_conf_keeps(std::string_view value) {
  if (value.empty() || value.size() > kLongestValue || value.front() == ' ' || value.back() == ' ') return false;
  if (value.find("  ") != std::string_view::npos) return false;
  for (char c : value) {
    if (c == ';' || c == '#' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
  }
  return true;
}

FreetdsConfFile::FreetdsConfFile(std::string_view section_settings) : turn_(turns()) {
  const char* folder = std::getenv("TMPDIR");
  std::string name = std::string(folder && *folder ? folder : "/tmp") + "/quelvo-freetds-XXXXXX";
  const int fd = ::mkstemp(name.data());  // 0600
  if (fd < 0) {
    throw DatabaseError("Cannot write a freetds.conf for the certificate check in " + name + ": " +
                            std::strerror(errno),
                        Cause::Unknown);
  }
  file_ = name;
  const std::string text = "[" + std::string(kFreetdsSection) + "]\n" + std::string(section_settings);
  const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ::close(fd);
  if (!written) {
    std::filesystem::remove(file_);
    throw DatabaseError("Cannot write " + name + ": " + std::strerror(errno), Cause::Unknown);
  }
  ::setenv("FREETDSCONF", name.c_str(), 1);
}

FreetdsConfFile::~FreetdsConfFile() {
  ::unsetenv("FREETDSCONF");
  std::error_code ignored;
  std::filesystem::remove(file_, ignored);
}

}  // namespace odbc
