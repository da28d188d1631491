#include "platform/stop_request.h"

#include <pthread.h>
#include <signal.h>

#include <thread>

namespace platform {
namespace {

constexpr int kStopSignals[] = {SIGTERM, SIGINT, SIGHUP};

const char* signal_name(int sig) {
  switch (sig) {
    case SIGTERM: return "SIGTERM";
    case SIGINT: return "SIGINT";
    case SIGHUP: return "SIGHUP";
  }
  return "a signal";
}

}  // namespace

void on_stop_request(std::function<void(std::string_view request)> on_stop) {
  // Blocked in every thread, and taken by one that waits for them: what it then does need
  // not be async-signal-safe.
  sigset_t stops;
  sigemptyset(&stops);
  for (int sig : kStopSignals) sigaddset(&stops, sig);
  pthread_sigmask(SIG_BLOCK, &stops, nullptr);
  std::thread([stops, on_stop = std::move(on_stop)] {
    int sig = 0;
    if (sigwait(&stops, &sig) != 0) return;
    on_stop(signal_name(sig));
    // Ends the process as the signal would have: its default action, delivered here.
    signal(sig, SIG_DFL);
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, sig);
    pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
    raise(sig);
  }).detach();
}

}  // namespace platform
