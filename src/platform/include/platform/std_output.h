// The program's standard output: result lines and data lines, in the order written.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/code_page.h"
#include "platform/platform_error.h"

namespace platform {

// Text arrives as UTF-8 and leaves in the locale's character set ("?" for a character the
// set lacks; UTF-8 under C/POSIX). Every line ends with CR LF. Output is buffered: nothing
// is written per line; flush() before the process ends (the destructor flushes too, but
// cannot report a failure). Not thread-safe.
class StdOutput {
 public:
  // Writes to file descriptor `fd` in the character set `charset` (UTF-8 when the system
  // cannot convert to it).
  StdOutput(int fd, const std::string& charset);
  ~StdOutput();
  StdOutput(const StdOutput&) = delete;
  StdOutput& operator=(const StdOutput&) = delete;

  // Appends text to the current line.
  void write(std::string_view utf8);
  // Ends the current line.
  void end_line();
  void write_line(std::string_view utf8) {
    write(utf8);
    end_line();
  }
  // A line written in place, for writers of many lines: room for `most` bytes of UTF-8,
  // straight in the output buffer when the output is UTF-8. The room is valid until the
  // next call on this object; a line begun and never ended is not written.
  char* begin_line(std::size_t most);
  // Ends the line begun with begin_line, written up to `end`.
  void end_line_at(const char* end);
  // The number of lines ended so far.
  std::int64_t lines() const { return lines_; }
  // Hands everything buffered to the system. Throws OutputError when that fails; the
  // unwritten bytes are then dropped.
  void flush();
  // Throws OutputError, as a write would, when nothing can be written at all: no output, one
  // not open for writing, a pipe whose reader is gone, a device that takes nothing. A
  // failure that only a later write meets (a disk that fills up) is not foreseen. Writes
  // nothing.
  void check_usable() const;

 private:
  void flush_if_full();
  // Room for `count` more bytes at the end of the buffer.
  char* room(std::size_t count);
  void append(std::string_view bytes);

  int fd_;
  bool utf8_;
  std::unique_ptr<char[]> buffer_;
  std::size_t capacity_ = 0;
  std::size_t size_ = 0;
  std::string line_;       // a line begun in UTF-8, to be converted
  std::string converted_;  // text converted into the target set
  std::optional<CodePageConverter> converter_;  // none for UTF-8 output
  bool ascii_compatible_ = false;               // ASCII passes unchanged into the target set
  std::int64_t lines_ = 0;
};

// A reader that goes away early makes writes fail with an error instead of ending the
// process by a signal, so that the run still ends in its own way. Call once at start.
void ignore_broken_pipe() noexcept;

// A standard stream the process was started without (a closed descriptor 0, 1 or 2) is
// held by a descriptor that takes no writes, so that a file opened later cannot get its
// number and receive what was meant for the stream: writing to it still fails as to a
// closed one. Call once at start, before any file is opened. (Windows keeps handles apart.)
void hold_missing_standard_streams() noexcept;

// The process's standard output in the locale's character set; init_locale() must have run
// before the first call.
StdOutput& standard_output();

// Writes one line for the operator to standard error, in the character set of standard
// output (a console shows both alike, and a caller that reads both decodes them alike),
// ended as the system ends lines. Never throws: a line that cannot be written is dropped.
void write_error_line(std::string_view utf8) noexcept;

}  // namespace platform
