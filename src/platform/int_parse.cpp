#include "platform/int_parse.h"

#include <charconv>

namespace platform {

std::optional<std::int64_t> parse_int64(std::string_view text) noexcept {
  // from_chars takes "-" but not "+"; a "+" followed by another sign must still fail.
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    if (text.empty() || text.front() == '-') return std::nullopt;
  }
  std::int64_t value = 0;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value, 10);
  if (ec != std::errc{} || ptr != end) return std::nullopt;
  return value;
}

}  // namespace platform
