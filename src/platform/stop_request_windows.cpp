#include "platform/stop_request.h"

#include <windows.h>

#include <utility>

namespace platform {
namespace {

std::function<void(std::string_view)>& stop_handler() {
  static std::function<void(std::string_view)> handler;
  return handler;
}

const char* event_name(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT: return "Ctrl+C";
    case CTRL_BREAK_EVENT: return "Ctrl+Break";
    case CTRL_CLOSE_EVENT: return "the console being closed";
    case CTRL_LOGOFF_EVENT: return "the user logging off";
    case CTRL_SHUTDOWN_EVENT: return "the system shutting down";
  }
  return "a console event";
}

// Windows calls it on a thread of its own. FALSE: the next handler, the system's, then ends
// the process as it would have without this one.
BOOL WINAPI on_console_event(DWORD event) {
  stop_handler()(event_name(event));
  return FALSE;
}

}  // namespace

void on_stop_request(std::function<void(std::string_view request)> on_stop) {
  stop_handler() = std::move(on_stop);
  SetConsoleCtrlHandler(on_console_event, TRUE);
}

}  // namespace platform
