// Errors of the operating system, turned into exceptions in one place.
#pragma once

#include <stdexcept>
#include <string>

namespace platform {

// A file could not be read or written; the message names the file and the system's reason.
class FileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Standard output could not be written.
class OutputError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Text for the system error number `err` (errno), e.g. "No such file or directory".
std::string system_error_text(int err);

}  // namespace platform
