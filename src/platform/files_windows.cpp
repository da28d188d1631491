#include <windows.h>

#include <memory>

#include "platform/files.h"
#include "platform/platform_error.h"
#include "platform/windows_text.h"

namespace platform {

namespace {

struct CloseHandleDeleter {
  void operator()(HANDLE h) const noexcept { CloseHandle(h); }
};
using FileHandle = std::unique_ptr<void, CloseHandleDeleter>;

}  // namespace

std::filesystem::path program_path() {
  // Long paths included; the buffer grows until the name fits.
  std::wstring buf(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
    if (n == 0) throw FileError("Cannot determine the program's path: " + windows_error_text(GetLastError()));
    if (n < buf.size()) {
      buf.resize(n);
      return std::filesystem::path(buf);
    }
    if (buf.size() >= 32768) throw FileError("Cannot determine the program's path: it is too long");
    buf.resize(buf.size() * 2);
  }
}

std::string read_file_bytes(const std::filesystem::path& path, std::size_t most) {
  const HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE)
    throw FileError("Cannot open file \"" + utf8_from_path(path) + "\": " + windows_error_text(GetLastError()));
  FileHandle file(h);
  std::string bytes;
  char buf[65536];
  while (bytes.size() <= most) {
    const std::size_t left = most - bytes.size();  // one byte more shows a larger file
    DWORD n = 0;
    if (!ReadFile(h, buf, static_cast<DWORD>(left < sizeof buf ? left + 1 : sizeof buf), &n, nullptr))
      throw FileError("Cannot read file \"" + utf8_from_path(path) + "\": " + windows_error_text(GetLastError()));
    if (n == 0) break;
    bytes.append(buf, n);
  }
  return bytes;
}

AppendFile::AppendFile(const std::filesystem::path& path) : path_(path) {
  // FILE_APPEND_DATA alone: every write goes to the end, also with other writers. The
  // reparse point is opened itself, not followed, and then refused.
  const HANDLE h = CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE)
    throw FileError("Cannot open file \"" + utf8_from_path(path) + "\": " + windows_error_text(GetLastError()));
  FileHandle file(h);
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileType(h) != FILE_TYPE_DISK || !GetFileInformationByHandle(h, &info) ||
      (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0)
    throw FileError("Cannot open file \"" + utf8_from_path(path) + "\": it is not a regular file");
  handle_ = reinterpret_cast<std::intptr_t>(file.release());
}

AppendFile::~AppendFile() { CloseHandle(reinterpret_cast<HANDLE>(handle_)); }

void AppendFile::append(std::string_view bytes) {
  DWORD written = 0;
  if (!WriteFile(reinterpret_cast<HANDLE>(handle_), bytes.data(), static_cast<DWORD>(bytes.size()), &written,
                 nullptr) ||
      written != bytes.size())
    throw FileError("Cannot write file \"" + utf8_from_path(path_) + "\": " + windows_error_text(GetLastError()));
}

}  // namespace platform
