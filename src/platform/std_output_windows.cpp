#include <io.h>
#include <windows.h>

#include "platform/platform_error.h"
#include "platform/std_output.h"
#include "platform/std_output_system.h"
#include "platform/windows_text.h"

namespace platform {

namespace {

// The standard handle as it is now, not as the C runtime saw it at start: a console
// allocated since then is the one to write to.
HANDLE handle_of(int fd) {
  if (fd == kStdOut) return GetStdHandle(STD_OUTPUT_HANDLE);
  if (fd == kStdErr) return GetStdHandle(STD_ERROR_HANDLE);
  return reinterpret_cast<HANDLE>(_get_osfhandle(fd));
}

bool is_console(HANDLE h) {
  DWORD mode = 0;
  return h != nullptr && h != INVALID_HANDLE_VALUE && GetFileType(h) == FILE_TYPE_CHAR && GetConsoleMode(h, &mode);
}

OutputError output_error(DWORD err) {
  return OutputError("Cannot write standard output: " + windows_error_text(err));
}

}  // namespace

void write_all(int fd, std::string_view bytes) {
  // WriteFile rather than the C runtime's text mode, which would add a CR before every LF
  // of the CR LF that ends each line.
  const HANDLE h = handle_of(fd);
  std::size_t done = 0;
  while (done < bytes.size()) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1 << 20));
    DWORD written = 0;
    if (!WriteFile(h, bytes.data() + done, chunk, &written, nullptr) || written == 0)
      throw output_error(GetLastError());
    done += written;
  }
}

void check_writable(int fd) {
  // Writing nothing still fails for a handle that is missing or not open for writing, and
  // for a pipe whose reader has gone.
  const HANDLE h = handle_of(fd);
  DWORD written = 0;
  if (h == nullptr || h == INVALID_HANDLE_VALUE) throw output_error(ERROR_INVALID_HANDLE);
  if (!WriteFile(h, "", 0, &written, nullptr)) throw output_error(GetLastError());
}

void hold_missing_standard_streams() noexcept {}

void ignore_broken_pipe() noexcept {
  // A closed pipe fails WriteFile with ERROR_NO_DATA; there is no signal to ignore.
}

std::string standard_output_charset() {
  // On a console its output code page; redirected to a file or a pipe the system's ANSI code
  // page, which is what the program that started this one reads.
  static const std::string charset = [] {
    const UINT console_cp = is_console(handle_of(kStdOut)) ? GetConsoleOutputCP() : 0;
    return console_cp != 0 ? "CP" + std::to_string(console_cp) : locale_charset();
  }();
  return charset;
}

StdOutput& standard_output() {
  static StdOutput out(kStdOut, standard_output_charset());
  return out;
}

}  // namespace platform
