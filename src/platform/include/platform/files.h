// File tests and the program's own location.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>
#include <string_view>

namespace platform {

// A path from UTF-8 text, and back. On Windows a path built from narrow text would take it
// in the ANSI code page, losing every character outside it.
std::filesystem::path path_from_utf8(std::string_view utf8);
std::string utf8_from_path(const std::filesystem::path& path);

// True when `path` names an existing regular file (or a link to one); a directory, the
// empty path and anything unreadable as a status give false. Never throws.
bool file_exists(const std::filesystem::path& path) noexcept;

// The real path of the running executable, links resolved (not argv[0] as typed); on
// Windows GetModuleFileNameW.
// Throws FileError when the system cannot tell it.
std::filesystem::path program_path();

// The folder of program_path().
std::filesystem::path program_folder();

// The whole content of a file, or its first `most` + 1 bytes when it holds more: a caller
// with a limit learns that the file is larger without reading it whole (a pipe or device
// has no size to ask for first). Throws FileError naming the file and the reason.
std::string read_file_bytes(const std::filesystem::path& path,
                            std::size_t most = std::numeric_limits<std::size_t>::max());

// Replaces the file's content with `bytes`. Throws FileError naming the file and the reason.
void write_file_bytes(const std::filesystem::path& path, std::string_view bytes);

// A file open for appending, opened so that the opening never waits and never goes elsewhere
// than named: a symbolic link at the name is refused, and so is anything but a regular file
// (a FIFO, whose opening would wait for a reader, a device, a folder); a new file is not
// readable by everyone (owner and group on POSIX). Owns its handle; not thread-safe.
class AppendFile {
 public:
  // Opens `path`, creating it when missing. Throws FileError naming the file and the reason.
  explicit AppendFile(const std::filesystem::path& path);
  ~AppendFile();
  AppendFile(const AppendFile&) = delete;
  AppendFile& operator=(const AppendFile&) = delete;

  // Appends `bytes` in one write: lines that several processes append at the same time are
  // not mixed. Throws FileError naming the file and the reason.
  void append(std::string_view bytes);

 private:
  std::filesystem::path path_;
  std::intptr_t handle_;  // the system's: a descriptor, or a HANDLE
};

}  // namespace platform
