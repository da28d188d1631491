// The command-line arguments as UTF-8 text, index 0 being the program.
#pragma once

#include <string>
#include <vector>

namespace platform {

#ifdef _WIN32
// From wmain: the arguments as typed, whatever the ANSI code page can hold.
std::vector<std::string> command_line_arguments(int argc, wchar_t** argv);
#else
inline std::vector<std::string> command_line_arguments(int argc, char** argv) { return {argv, argv + argc}; }
#endif

}  // namespace platform
