// What `quelvo --help` prints.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace app {

// The usage, line by line: the actions (from the action table, so that a new one is listed by
// itself), the switches, and `settings_file`, where Quelvo.ini is looked for.
std::vector<std::string> usage_lines(const std::filesystem::path& settings_file);

}  // namespace app
