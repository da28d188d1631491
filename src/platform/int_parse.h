// Whole-number parsing for command-line values.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace platform {

// Parses a whole decimal number: an optional "+" or "-" followed by one or more ASCII digits
// and nothing else (no blanks, no decimal point, no exponent, no hex). Gives nothing for
// any other text and for values outside the signed 64-bit range.
std::optional<std::int64_t> parse_int64(std::string_view text) noexcept;

}  // namespace platform
