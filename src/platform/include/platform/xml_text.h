// What a document's text must be before either parser reads it. Checked once, by rules of our
// own, so that both readers refuse such a document with the same text and line: XmlLite and
// expat judge bytes that are not UTF-8 or characters XML does not allow differently, and
// Wine's XmlLite lets some of them through.
#pragma once

#include <string_view>

namespace platform {

// Throws XmlError when `text` (UTF-8 without a byte-order mark) is empty or blank, is not
// valid UTF-8, holds a character XML does not allow (a control character other than tab,
// line feed and carriage return; U+FFFE, U+FFFF) or has no element at all.
void check_xml_text(std::string_view text);

// The number of lines of `text`, counted as XML counts them: CR LF, CR and LF each end one.
unsigned long xml_line_count(std::string_view text);

}  // namespace platform
