// Appends every batch received to the --log file.

#include "tds/batch_log.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace erpsim::tds {

BatchLog::BatchLog(const std::string& path) : file_(std::fopen(path.c_str(), "ab")) {
  if (!file_) throw std::runtime_error("cannot open log file " + path + ": " + std::strerror(errno));
}

void BatchLog::write(int connection_id, std::string_view application, std::string_view sql) {
  std::string app(application);
  // The name ends the header line; a line break in it would break the format.
  for (char& c : app) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  MutexLock lock(mutex_);
  std::fprintf(file_.get(), "-- batch %ld conn=%d bytes=%zu app=%s\n", ++sequence_, connection_id, sql.size(),
               app.c_str());
  std::fwrite(sql.data(), 1, sql.size(), file_.get());
  std::fputc('\n', file_.get());
  std::fflush(file_.get());
}

}  // namespace erpsim::tds
