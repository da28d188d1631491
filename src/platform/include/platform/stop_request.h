// A process asked to stop from outside (a signal, a closed console) says what it was doing
// before it ends: what it waits for is marked while it waits.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace platform {

// Marks what the process does from now on ("waiting for the import batch's reply"), until
// the object goes; the mark it replaced comes back then. Marks of several threads stack in
// the order made. Thread-safe.
class Activity {
 public:
  explicit Activity(std::string what);
  ~Activity();
  Activity(const Activity&) = delete;
  Activity& operator=(const Activity&) = delete;

 private:
  std::uint64_t id_;
};

// The latest mark and for how long it has held: "waiting for the import batch's reply for
// 41 s". Empty when nothing is marked. Thread-safe.
std::string current_activity();

// Calls `on_stop` on a thread of its own when the process is asked to stop: SIGTERM,
// SIGINT or SIGHUP; on Windows Ctrl+C, Ctrl+Break or the console being closed. It gets the
// request's name ("SIGTERM", "Ctrl+C"); once it returns, the process ends as the request
// would have ended it. Call once, at start, before any other thread is started: every
// thread inherits the blocked signals (POSIX), and the request is taken by that one thread.
void on_stop_request(std::function<void(std::string_view request)> on_stop);

}  // namespace platform
