// Texts compared as the ERP database's collation, Czech_CI_AS, compares them: letters in
// Czech alphabetical order (č after c, ch after h, ř after r, š after s, ž after z), other
// accents a secondary difference (a < á, but áa < ab), case ignored, trailing blanks
// ignored; punctuation before digits before letters.
#pragma once

#include <string_view>

namespace erpsim {

// <0, 0, >0.
int collate_compare(std::string_view a, std::string_view b);

// T-SQL LIKE: % any text, _ one character, [abc], [a-z] and [^...] sets; characters
// compared as the collation compares them (case-insensitive, accent-sensitive).
// `blank_padded`: trailing blanks of the text do not count, as when no argument is Unicode;
// those of the pattern always do.
bool like_match(std::string_view text, std::string_view pattern, bool blank_padded);

}  // namespace erpsim
