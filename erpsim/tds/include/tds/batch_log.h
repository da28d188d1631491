// The --log file: every SQL batch received, appended as
//   -- batch <seq> conn=<id> bytes=<n> app=<application name>\n<n bytes of SQL>\n
// so that a reader can take the SQL back byte for byte. Thread-safe.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "sync/mutex.h"

namespace erpsim::tds {

class BatchLog {
 public:
  // Opens `path` for appending. Throws std::runtime_error when it cannot.
  explicit BatchLog(const std::string& path);
  // Writes one entry and flushes it, so that a test sees it as soon as the batch arrived.
  void write(int connection_id, std::string_view application, std::string_view sql);

 private:
  struct Closer {
    void operator()(std::FILE* f) const { std::fclose(f); }
  };
  Mutex mutex_;
  // Entries of concurrent connections are written whole, one after the other.
  std::unique_ptr<std::FILE, Closer> file_ GUARDED_BY(mutex_);
  long sequence_ GUARDED_BY(mutex_) = 0;
};

}  // namespace erpsim::tds
