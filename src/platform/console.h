// The console of the process. Only Windows has one to attach; elsewhere these do nothing.
#pragma once

namespace platform {

// Attaches a console; the outcome is of no interest to the caller.
void attach_console() noexcept;
void detach_console() noexcept;

}  // namespace platform
