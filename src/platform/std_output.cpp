#include "platform/std_output.h"

#include <unistd.h>

#include <cerrno>

#include "platform/platform_error.h"

namespace platform {

namespace {

// Large enough that a list export of millions of lines makes few system calls.
constexpr std::size_t kBufferSize = 1 << 16;

}  // namespace

StdOutput::StdOutput(int fd, const std::string& charset) : fd_(fd), utf8_(is_utf8_charset(charset)) {
  if (!utf8_) converter_.emplace("UTF-8", charset);
  buffer_.reserve(kBufferSize + 1024);
}

StdOutput::~StdOutput() {
  try {
    flush();
  } catch (...) {
    // Nobody is left to tell.
  }
}

void StdOutput::write(std::string_view utf8) {
  if (converter_)
    converter_->convert_append(utf8, buffer_);
  else
    buffer_.append(utf8);
  flush_if_full();
}

void StdOutput::end_line() {
  buffer_.append("\r\n");
  flush_if_full();
}

void StdOutput::flush_if_full() {
  if (buffer_.size() >= kBufferSize) flush();
}

void StdOutput::flush() {
  std::size_t done = 0;
  while (done < buffer_.size()) {
    ssize_t n = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      buffer_.clear();
      throw EOutputError("Cannot write standard output: " + system_error_text(err));
    }
    done += static_cast<std::size_t>(n);
  }
  buffer_.clear();
}

StdOutput& standard_output() {
  static StdOutput out(STDOUT_FILENO, locale_charset());
  return out;
}

}  // namespace platform
