// File tests and the program's own location.
#pragma once

#include <cstddef>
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

// Appends `bytes` to the file, creating it when missing, in one write: lines that several
// processes append at the same time are not mixed. Throws FileError naming the file and the
// reason.
void append_file_bytes(const std::filesystem::path& path, std::string_view bytes);

}  // namespace platform
