#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "platform/platform_error.h"
#include "platform/std_output.h"
#include "platform/std_output_system.h"

namespace platform {

namespace {

OutputError output_error(int err) { return OutputError("Cannot write standard output: " + system_error_text(err)); }

}  // namespace

void write_all(int fd, std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw output_error(errno);
    }
    done += static_cast<std::size_t>(n);
  }
}

void check_writable(int fd) {
  // Writing nothing still fails for a descriptor that is closed or read-only, and for a
  // device that refuses every write (/dev/full).
  if (::write(fd, "", 0) < 0) throw output_error(errno);
  // A pipe whose reader has gone takes nothing either, but says so only to a real write.
  pollfd state{fd, POLLOUT, 0};
  if (::poll(&state, 1, 0) == 1 && (state.revents & POLLERR) != 0)
    throw output_error(EPIPE);
}

void ignore_broken_pipe() noexcept { std::signal(SIGPIPE, SIG_IGN); }

void hold_missing_standard_streams() noexcept {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    // open() takes the lowest free number: this one. Read-only, so that no write succeeds.
    const int held = ::open("/dev/null", O_RDONLY);
    if (held >= 0 && held != fd) ::close(held);
  }
}

std::string standard_output_charset() {
  static const std::string charset = locale_charset();
  return charset;
}

StdOutput& standard_output() {
  static StdOutput out(kStdOut, standard_output_charset());
  return out;
}

}  // namespace platform
