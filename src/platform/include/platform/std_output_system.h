// What StdOutput needs of the operating system; std_output_posix.cpp and
// std_output_windows.cpp each give it.
#pragma once

#include <string>
#include <string_view>

namespace platform {

inline constexpr int kStdOut = 1;
inline constexpr int kStdErr = 2;

// The character set standard output is written in, as decided at the first call (init_locale
// has run; on Windows the console, if any, is attached).
std::string standard_output_charset();

// Writes all of `bytes` to file descriptor `fd`, unchanged (no text-mode translation).
// Throws OutputError when that fails.
void write_all(int fd, std::string_view bytes);

// Throws OutputError when nothing can be written to `fd` (see StdOutput::check_usable).
void check_writable(int fd);

}  // namespace platform
