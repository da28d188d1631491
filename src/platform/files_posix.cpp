#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "platform/files.h"
#include "platform/platform_error.h"

namespace platform {

std::filesystem::path program_path() {
  std::error_code ec;
  auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) throw FileError("Cannot determine the program's path: " + ec.message());
  return p;
}

std::string read_file_bytes(const std::filesystem::path& path, std::size_t most) {
  // POSIX rather than a stream, so that a failed read is told apart from the end of file.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    int err = errno;
    throw FileError("Cannot open file \"" + path.string() + "\": " + system_error_text(err));
  }
  std::string bytes;
  char buf[65536];
  while (bytes.size() <= most) {
    const std::size_t left = most - bytes.size();  // one byte more shows a larger file
    ssize_t n = ::read(fd, buf, left < sizeof buf ? left + 1 : sizeof buf);
    if (n > 0) {
      bytes.append(buf, static_cast<std::size_t>(n));
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      int err = errno;
      ::close(fd);
      throw FileError("Cannot read file \"" + path.string() + "\": " + system_error_text(err));
    }
  }
  ::close(fd);
  return bytes;
}

AppendFile::AppendFile(const std::filesystem::path& path) : path_(path) {
  // Never waiting (a FIFO without a reader fails at once instead of blocking), never following
  // a link planted at the name, and never readable by everyone.
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0640);
  if (fd < 0) {
    const int err = errno;
    const std::string why = err == ELOOP   ? "it is a symbolic link, which is not followed"
                            : err == ENXIO ? "it is a FIFO that nobody reads"
                                           : system_error_text(err);
    throw FileError("Cannot open file \"" + path.string() + "\": " + why);
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    throw FileError("Cannot open file \"" + path.string() + "\": it is not a regular file");
  }
  handle_ = fd;
}

AppendFile::~AppendFile() { ::close(static_cast<int>(handle_)); }

void AppendFile::append(std::string_view bytes) {
  const ssize_t n = ::write(static_cast<int>(handle_), bytes.data(), bytes.size());
  const int err = errno;
  if (n != static_cast<ssize_t>(bytes.size()))
    throw FileError("Cannot write file \"" + path_.string() + "\": " + system_error_text(n < 0 ? err : ENOSPC));
}

}  // namespace platform
