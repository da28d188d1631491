#include "platform/files.h"

#include <cerrno>
#include <fstream>
#include <iterator>
#include <system_error>

#include "platform/platform_error.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace platform {

bool file_exists(const std::filesystem::path& path) noexcept {
  if (path.empty()) return false;
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}

std::filesystem::path program_path() {
#ifdef _WIN32
  std::wstring buf(32768, L'\0');
  DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
  if (n == 0) throw EFileError("Cannot determine the program's path");
  buf.resize(n);
  return std::filesystem::path(buf);
#else
  std::error_code ec;
  auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) throw EFileError("Cannot determine the program's path: " + ec.message());
  return p;
#endif
}

std::filesystem::path program_folder() { return program_path().parent_path(); }

std::string read_file_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    int err = errno;
    throw EFileError("Cannot open file \"" + path.string() + "\": " + system_error_text(err));
  }
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw EFileError("Cannot read file \"" + path.string() + "\"");
  return bytes;
}

void write_file_bytes(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) {
    int err = errno;
    throw EFileError("Cannot create file \"" + path.string() + "\": " + system_error_text(err));
  }
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) throw EFileError("Cannot write file \"" + path.string() + "\"");
}

}  // namespace platform
