// The process around one run: what happens before and after the run's steps, whatever they
// did. The locale and the console, the answer to --version, standard output that may fail
// the run's lines, and the run log's file and its line.
#pragma once

#include <string>
#include <vector>

namespace app {

// The whole process: `args` as UTF-8 text, index 0 being the program. Always gives exit
// code 0; the lines written tell success from failure.
int run_program(std::vector<std::string> args);

}  // namespace app
