// A blocking call that must not hold the process for longer than a deadline: a driver's or
// the system's call that cannot be interrupted from outside (a name lookup, a driver's
// connect that does not keep its own time-out).
#pragma once

#include <chrono>
#include <functional>

namespace platform {

// Runs `call` on a thread of its own and waits for it until `deadline`. True when it ended
// by then; an exception it threw is thrown here. False when it did not: it goes on alone,
// so everything it uses must be its own (captured by value or by shared_ptr), and it is
// counted by calls_left_running() until it ends. A deadline already past: false, and `call`
// is not made.
bool finish_by(std::function<void()> call, std::chrono::steady_clock::time_point deadline);

// How many calls that finish_by gave up on are still running. A process with any must end
// through end_process_now(): the exit handlers of the libraries they are inside of could
// pull state from under them.
int calls_left_running();

// Ends the process with `exit_code` at once: no exit handlers, no destructors of statics.
// Whatever must reach a file or a stream must have been written before.
[[noreturn]] void end_process_now(int exit_code);

}  // namespace platform
