#include "platform/bounded_call.h"

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif
#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace platform {
namespace {

std::atomic<int> left_running{0};

// What the caller and the call's thread share; the thread keeps it alive after the caller
// has given up.
struct CallState {
  std::mutex mutex;
  std::condition_variable ended;
  bool done = false;       // guarded by mutex
  bool given_up = false;   // guarded by mutex
  std::exception_ptr error;
};

// glibc gives each thread that allocates a heap of its own: a 64 MB reservation grown a few
// pages at a time, system calls every run's login would pay for. The caller only waits while
// the call runs, so the process's first heap serves both.
void share_one_heap() {
#ifdef __GLIBC__
  static const bool shared = mallopt(M_ARENA_MAX, 1) == 1;
  (void)shared;
#endif
}

}  // namespace

bool finish_by(std::function<void()> call, std::chrono::steady_clock::time_point deadline) {
  // A deadline already past leaves no time: a call quick enough to end before the wait looks
  // at the clock would otherwise count as in time.
  if (std::chrono::steady_clock::now() >= deadline) return false;
  share_one_heap();
  auto state = std::make_shared<CallState>();
  std::thread thread([state, call = std::move(call)] {
    std::exception_ptr error;
    try {
      call();
    } catch (...) {
      error = std::current_exception();
    }
    const std::lock_guard lock(state->mutex);
    state->error = error;
    state->done = true;
    if (state->given_up) --left_running;
    state->ended.notify_all();
  });
  std::unique_lock lock(state->mutex);
  if (!state->ended.wait_until(lock, deadline, [&] { return state->done; })) {
    state->given_up = true;
    ++left_running;
    lock.unlock();
    thread.detach();
    return false;
  }
  lock.unlock();
  // Joined, not left: a call that ended must not still be unwinding when the process exits.
  thread.join();
  if (state->error) std::rethrow_exception(state->error);
  return true;
}

int calls_left_running() { return left_running.load(); }

void end_process_now(int exit_code) {
#ifdef _WIN32
  // Not ExitProcess: it would call every DLL's detach routine.
  TerminateProcess(GetCurrentProcess(), static_cast<UINT>(exit_code));
  // It returns only once the process is ending; never past here.
  for (;;) Sleep(INFINITE);
#else
  ::_exit(exit_code);
#endif
}

}  // namespace platform
