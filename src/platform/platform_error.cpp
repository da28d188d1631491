#include "platform/platform_error.h"

#include <system_error>

namespace platform {

std::string system_error_text(int err) { return std::generic_category().message(err); }

}  // namespace platform
