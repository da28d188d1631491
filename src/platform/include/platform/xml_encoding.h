// How a document's bytes become the UTF-8 its reader parses: by the byte-order mark, the
// UTF-16 form of "<?", or else the encoding declaration (UTF-8 without one). The same rules
// over either reader, whatever encodings the reader itself knows.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace platform {

// Where the value of the encoding in the XML declaration at the start of `text` lies, as
// [first, second); none when the text starts with no declaration or it names no encoding.
std::optional<std::pair<std::size_t, std::size_t>> xml_declared_encoding(std::string_view text);

// The document as UTF-8, without a byte-order mark; the declaration stays as written. UTF-8
// is returned as it is: the reader checks it. Throws XmlError for an encoding the system
// cannot convert, a declaration that contradicts the byte-order mark or the bytes (labelled
// UTF-16 without being so) and bytes the declared encoding does not define.
std::string xml_document_as_utf8(std::string bytes);

}  // namespace platform
