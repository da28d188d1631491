// The import batch as the server receives it: lines each ended by CR LF, each section
// starting on a line of its own after an empty one. Held as one text, not line by line: a
// large order's batch is its largest piece of memory.
#pragma once

#include <string>
#include <string_view>
#include <initializer_list>

#include "text/line_text.h"

namespace work {

class BatchText {
 public:
  // Replaces the whole text by the lines of `text` (split at CR LF, CR or LF).
  void set(std::string_view text) { text_ = text::crlf_lines(text); }
  // The current text, then `pieces`: an empty line, then the lines of `pieces`.
  void append_section(std::string_view pieces);

  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

// Formatting of one batch piece: "%s" takes the next argument, "%N:s" the
// argument N (and the next "%s" continues after it), "%%" is a percent sign. Arguments are
// inserted unchanged. Throws std::out_of_range for a placeholder without argument.
std::string format(std::string_view pattern, std::initializer_list<std::string_view> args);

}  // namespace work
