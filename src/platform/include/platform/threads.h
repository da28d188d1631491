// The calling thread's and process's identity and a plain sleep.
#pragma once

#include <cstdint>

namespace platform {

// The operating system's id of the calling thread: never 0, unique among running threads.
std::uint64_t current_thread_id();

void sleep_milliseconds(unsigned milliseconds);

// The operating system's id of this process.
long process_id();

}  // namespace platform
