// Text made safe for the program's line-oriented output.
#pragma once

#include <string>
#include <string_view>

namespace text {

// A copy of `value` safe inside one ";"-separated line: LF becomes a blank, CR and ";"
// become ",". The length in characters is kept; nothing else changes.
std::string line_safe(std::string_view value);
// line_safe(value) written at `to`, which has room for value.size() characters; gives the end.
char* write_line_safe(char* to, std::string_view value);

// The lines of `text`, split at CR LF, CR or LF (a final line break adds no empty line),
// each followed by CR LF: a text as the server receives it. Appended to `out`.
void append_crlf_lines(std::string& out, std::string_view text);
std::string crlf_lines(std::string_view text);
// Whether crlf_lines(text) would give `text` unchanged.
bool is_crlf_lines(std::string_view text);

// `value` without the blanks and control characters (every byte up to ' ') at either end.
std::string_view trim(std::string_view value);

// Replaces every occurrence of `pattern` in `source` by `replacement`, left to right,
// without overlaps and without searching replaced text again. An empty `pattern` is never
// found.
std::string replace_all(std::string_view source, std::string_view pattern, std::string_view replacement);

}  // namespace text
