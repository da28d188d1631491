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

namespace {

// Where the next line break of [from, end) lies; `end` when there is none. Pieces are short
// and mostly text: a plain loop beats a search for either of two bytes.
const char* next_break(const char* from, const char* end) {
  while (from != end && *from != '\r' && *from != '\n') ++from;
  return from;
}

}  // namespace

BatchText& BatchText::operator<<(std::string_view piece) {
  const char* from = piece.data();
  const char* const end = from + piece.size();
  while (from != end) {
    if (after_cr_ && *from == '\n') ++from;
    after_cr_ = false;
    const char* const line_end = next_break(from, end);
    if (line_end != from) {
      put(std::string_view(from, static_cast<std::size_t>(line_end - from)));
      line_open_ = true;
    }
    if (line_end == end) break;
    put("\r\n");
    line_open_ = false;
    after_cr_ = *line_end == '\r';
    from = line_end + 1;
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
