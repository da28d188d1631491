// Case-insensitive comparison of names (sections, keys), as users of Latin scripts expect.
#pragma once

#include <string>
#include <string_view>

namespace settings {

// Lower-case fold of UTF-8 text: ASCII, Latin-1 and Latin Extended-A letters (the Czech
// ones included); everything else unchanged.
std::string fold_case(std::string_view utf8);

bool same_text(std::string_view a, std::string_view b);

}  // namespace settings
