// The golden import batches (tests/batches, see its README): order documents and the
// batches the program sends for them. Header-only, for the unit tests of the Windows build too.
#pragma once

#include <filesystem>
#include <string>

#include "support/temp_files.h"

namespace testsupport {

inline std::filesystem::path golden_batches() { return std::filesystem::path(TESTS_DIR) / "batches"; }

// The bytes of the file `name` of that folder.
inline std::string golden_batch_file(const std::string& name) { return read_file(golden_batches() / name); }

}  // namespace testsupport
