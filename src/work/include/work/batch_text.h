// The import batch as the server receives it: lines each ended by CR LF, each section
// starting on a line of its own after an empty one. A large order's batch is its largest piece
// of memory, so it is written twice: once to measure it, then into a buffer of exactly that
// size (a buffer grown as it fills holds up to twice the text).
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <type_traits>

namespace work {

namespace batch_pattern {

// One step through a pattern: the literal text before the next placeholder, and the
// argument that placeholder takes (none at the end of the pattern).
struct Step {
  std::string_view literal;
  std::size_t argument = 0;
  bool has_argument = false;
  std::size_t next = 0;  // where the pattern goes on
  bool valid = true;     // false: a "%" that starts no placeholder
};

// The step at `at`; `sequential` is the argument a "%s" takes. "%%" is a literal "%" (given
// as a literal of its own).
constexpr Step step(std::string_view pattern, std::size_t at, std::size_t sequential) {
  Step s;
  const std::size_t percent = pattern.find('%', at);
  if (percent == std::string_view::npos) {
    s.literal = pattern.substr(at);
    s.next = pattern.size();
    return s;
  }
  s.literal = pattern.substr(at, percent - at);
  std::size_t i = percent + 1;
  if (i < pattern.size() && pattern[i] == '%') {
    s.literal = pattern.substr(at, i - at);
    s.next = i + 1;
    return s;
  }
  std::size_t index = sequential;
  if (i < pattern.size() && pattern[i] >= '0' && pattern[i] <= '9') {
    index = 0;
    for (; i < pattern.size() && pattern[i] >= '0' && pattern[i] <= '9'; ++i)
      index = index * 10 + static_cast<std::size_t>(pattern[i] - '0');
    if (i >= pattern.size() || pattern[i] != ':') s.valid = false;
    ++i;
  }
  if (i >= pattern.size() || pattern[i] != 's') s.valid = false;
  s.argument = index;
  s.has_argument = true;
  s.next = i + 1;
  return s;
}

// Whether every placeholder of `pattern` names one of `count` arguments and every argument
// is taken by one.
constexpr bool fits(std::string_view pattern, std::size_t count) {
  std::array<bool, 16> used{};
  if (count > used.size()) return false;
  for (std::size_t at = 0, sequential = 0; at < pattern.size();) {
    const Step s = step(pattern, at, sequential);
    if (!s.valid) return false;
    if (s.has_argument) {
      if (s.argument >= count) return false;
      used[s.argument] = true;
      sequential = s.argument + 1;
    }
    at = s.next;
  }
  for (std::size_t i = 0; i < count; ++i)
    if (!used[i]) return false;
  return true;
}

}  // namespace batch_pattern

// A batch piece with positional placeholders for `ArgumentCount` arguments: "%s" takes the
// next argument, "%N:s" the argument N (and a "%s" after it the one after N), "%%" is a
// percent sign. Made only from a string literal and checked when compiling: a placeholder
// without argument, an argument no placeholder takes, or a stray "%" does not compile.
template <std::size_t ArgumentCount>
class BatchPattern {
 public:
  // Not explicit: a literal in a call of BatchText::format becomes its pattern.
  template <std::size_t N>
  consteval BatchPattern(const char (&pattern)[N]) : text_(pattern, N - 1) {
    if (!batch_pattern::fits(text_, ArgumentCount)) throw "the batch pattern does not fit its arguments";
  }
  constexpr std::string_view text() const { return text_; }

 private:
  std::string_view text_;
};

class BatchText {
 public:
  // A text that keeps only its size(), to size another written alike.
  static BatchText measuring() {
    BatchText text;
    text.measuring_ = true;
    return text;
  }

  void reserve(std::size_t bytes) { text_.reserve(bytes); }

  // Starts a section: ends the line of the one before, then an empty line.
  void start_section();
  // Appends `piece`. Its line breaks (CR LF, CR or LF) are sent as CR LF.
  BatchText& operator<<(std::string_view piece);
  // Appends `pattern` with its placeholders replaced by `arguments`, inserted unchanged (their
  // line breaks too are sent as CR LF).
  template <class... Arguments>
  BatchText& format(std::type_identity_t<BatchPattern<sizeof...(Arguments)>> pattern,
                    const Arguments&... arguments) {
    const std::array<std::string_view, sizeof...(Arguments)> values{std::string_view(arguments)...};
    write_pattern(pattern.text(), values.data());
    return *this;
  }

  // Ends the last line.
  void finish();
  std::size_t size() const { return measuring_ ? measured_ : text_.size(); }
  // The text written; the object is left empty.
  std::string take() {
    finish();
    return std::move(text_);
  }

 private:
  void write_pattern(std::string_view pattern, const std::string_view* arguments);
  void put(std::string_view bytes) {
    if (measuring_)
      measured_ += bytes.size();
    else
      text_ += bytes;
  }

  std::string text_;
  std::size_t measured_ = 0;
  bool measuring_ = false;
  bool started_ = false;    // a section has begun
  bool line_open_ = false;  // the last line has text and no end yet
  bool after_cr_ = false;   // the last byte given was a CR: an LF next belongs to it
};

}  // namespace work
