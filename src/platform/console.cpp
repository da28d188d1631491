#include "platform/console.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace platform {

void attach_console() noexcept {
#ifdef _WIN32
  AllocConsole();
#endif
}

void detach_console() noexcept {
#ifdef _WIN32
  FreeConsole();
#endif
}

}  // namespace platform
