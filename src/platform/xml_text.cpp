#include "platform/xml_text.h"

#include <cstddef>
#include <cstdint>
#include <utility>

#include "platform/xml_tree.h"

namespace platform {
namespace {

// Where a line ends at text[at], the length of its line break (CR LF counts once); else 0.
std::size_t line_break(std::string_view text, std::size_t at) {
  if (text[at] == '\n') return 1;
  if (text[at] == '\r') return at + 1 < text.size() && text[at + 1] == '\n' ? 2 : 1;
  return 0;
}

// The code point of the UTF-8 sequence at text[at] and its length; length 0 when the bytes
// there are no valid UTF-8 (a stray or missing continuation byte, an overlong form, a
// surrogate, beyond U+10FFFF).
std::pair<std::uint32_t, std::size_t> decode_utf8(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  std::size_t length = 0;
  std::uint32_t code = 0, least = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, code = lead & 0x1F, least = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, code = lead & 0x0F, least = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, code = lead & 0x07, least = 0x10000;
  } else {
    return {0, 0};
  }
  if (at + length > text.size()) return {0, 0};
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return {0, 0};
    code = code << 6 | (byte(at + i) & 0x3F);
  }
  if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return {0, 0};
  return {code, length};
}

// An element's start tag: "<" and then neither "?", "!" nor "/".
bool has_start_tag(std::string_view text) {
  for (std::size_t at = text.find('<'); at != std::string_view::npos; at = text.find('<', at + 1)) {
    if (at + 1 < text.size() && std::string_view("?!/").find(text[at + 1]) == std::string_view::npos) return true;
  }
  return false;
}

}  // namespace

void check_xml_text(std::string_view text) {
  if (text.find_first_not_of(" \t\r\n") == std::string_view::npos) throw xml_load_error("the document is empty");
  unsigned long line = 1;
  for (std::size_t at = 0; at < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[at]);
    if (const std::size_t n = line_break(text, at)) {
      ++line;
      at += n;
    } else if (c < 0x80) {
      if (c < 0x20 && c != '\t') throw xml_load_error("a character that XML does not allow", line);
      ++at;
    } else {
      const auto [code, length] = decode_utf8(text, at);
      if (length == 0) throw xml_load_error("the document is not valid UTF-8", line);
      if (code == 0xFFFE || code == 0xFFFF) throw xml_load_error("a character that XML does not allow", line);
      at += length;
    }
  }
  if (!has_start_tag(text)) throw xml_load_error("the document has no root element");
}

unsigned long xml_line_count(std::string_view text) {
  unsigned long lines = 1;
  for (std::size_t at = 0; at < text.size();) {
    if (const std::size_t n = line_break(text, at)) {
      ++lines;
      at += n;
    } else {
      ++at;
    }
  }
  return lines;
}

}  // namespace platform
