// Facts about UTF-8 text that decide whether it can be passed on as written.
#pragma once

#include <cstddef>
#include <string_view>

namespace text {

// True when `bytes` is well-formed UTF-8: no stray or missing continuation byte, no
// overlong form, no surrogate, nothing above U+10FFFF.
bool is_valid_utf8(std::string_view bytes) noexcept;

// The number of UTF-16 code units of well-formed UTF-8 `text`: what SQL Server counts in
// an nvarchar (a character beyond U+FFFF counts two).
std::size_t utf16_length(std::string_view text) noexcept;

}  // namespace text
