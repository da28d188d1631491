// Quelvo's version, as the build's project declaration gives it (CMakeLists.txt).
#pragma once

#include <string_view>

namespace app {

// E.g. "1.0.0".
std::string_view quelvo_version();

}  // namespace app
