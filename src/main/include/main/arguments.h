// The command line of a run: what it asks for, and whether that can be done.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "main/action.h"
#include "main/result_lines.h"

namespace app {

// What the command line asks for.
struct Arguments {
  Action action = Action::None;
  std::int64_t since = -1;  // -t; -1: not given
  std::string order_file;   // -file
};

// Reads `args` (`args[0]` is the program) into `arguments`. A bad -t value is reported in
// `notes` and the run goes on; a -file that names no file ends it: its line is returned.
std::optional<ResultLine> read_arguments(const std::vector<std::string>& args, Arguments& arguments,
                                         std::vector<ResultLine>& notes);

// The line of the first thing the action lacks (codes 3, 4, 5); nothing when it can run.
std::optional<ResultLine> check_arguments(const Arguments& arguments);

}  // namespace app
