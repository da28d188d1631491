// The console of the process. Only Windows has one to attach; elsewhere these do nothing.
#pragma once

namespace platform {

// Attaches a console; the outcome is of no interest to the caller. A process that has a
// console already keeps it; a standard output redirected by the caller stays where it is.
void attach_console() noexcept;
// Detaches it. Everything meant for a console must be flushed before.
void detach_console() noexcept;

}  // namespace platform
