#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/stop_request.h"

namespace platform {
namespace {

struct Mark {
  std::uint64_t id;
  std::string what;
  std::chrono::steady_clock::time_point since;
};

struct Board {
  std::mutex mutex;
  std::vector<Mark> marks;  // guarded by mutex
  std::uint64_t next_id = 1;  // guarded by mutex
};

Board& board() {
  static Board b;
  return b;
}

}  // namespace

Activity::Activity(std::string what) {
  Board& b = board();
  const std::lock_guard lock(b.mutex);
  id_ = b.next_id++;
  b.marks.push_back({id_, std::move(what), std::chrono::steady_clock::now()});
}

Activity::~Activity() {
  Board& b = board();
  const std::lock_guard lock(b.mutex);
  for (auto it = b.marks.begin(); it != b.marks.end(); ++it) {
    if (it->id == id_) {
      b.marks.erase(it);
      break;
    }
  }
}

std::string current_activity() {
  Board& b = board();
  const std::lock_guard lock(b.mutex);
  if (b.marks.empty()) return {};
  const Mark& m = b.marks.back();
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - m.since);
  return m.what + " for " + std::to_string(seconds.count()) + " s";
}

}  // namespace platform
