#include "work/batch_text.h"

namespace work {

void BatchText::start_section() {
  if (started_) {
    finish();
    put("\r\n");
  }
  started_ = true;
  after_cr_ = false;
}

BatchText& BatchText::operator<<(std::string_view piece) {
  while (!piece.empty()) {
    if (after_cr_ && piece.front() == '\n') piece.remove_prefix(1);
    after_cr_ = false;
    const std::size_t end = piece.find_first_of("\r\n");
    const std::string_view line = piece.substr(0, end);
    if (!line.empty()) {
      put(line);
      line_open_ = true;
    }
    if (end == std::string_view::npos) break;
    put("\r\n");
    line_open_ = false;
    after_cr_ = piece[end] == '\r';
    piece.remove_prefix(end + 1);
  }
  return *this;
}

void BatchText::finish() {
  if (line_open_) put("\r\n");
  line_open_ = false;
  after_cr_ = false;
}

void BatchText::write_pattern(std::string_view pattern, const std::string_view* arguments) {
  for (std::size_t at = 0, sequential = 0; at < pattern.size();) {
    const batch_pattern::Step s = batch_pattern::step(pattern, at, sequential);
    *this << s.literal;
    if (s.has_argument) {
      *this << arguments[s.argument];
      sequential = s.argument + 1;
    }
    at = s.next;
  }
}

}  // namespace work
