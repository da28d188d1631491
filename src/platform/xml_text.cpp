#include "platform/xml_text.h"

#include <cstddef>
#include <cstdint>
#include <utility>

#include "platform/xml_tree.h"
#include "text/unicode.h"

namespace platform {
namespace {

// Where a line ends at text[at], the length of its line break (CR LF counts once); else 0.
std::size_t line_break(std::string_view text, std::size_t at) {
  if (text[at] == '\n') return 1;
  if (text[at] == '\r') return at + 1 < text.size() && text[at + 1] == '\n' ? 2 : 1;
  return 0;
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
      const text::Utf8Character character = text::decode_utf8(text.substr(at));
      if (!character.valid) throw xml_load_error("the document is not valid UTF-8", line);
      if (character.code == 0xFFFE || character.code == 0xFFFF)
        throw xml_load_error("a character that XML does not allow", line);
      at += character.length;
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
