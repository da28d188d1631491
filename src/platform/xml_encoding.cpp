#include "platform/xml_encoding.h"

#include <algorithm>
#include <stdexcept>

#include "platform/code_page.h"
#include "platform/xml_tree.h"

namespace platform {
namespace {

bool starts_with_bytes(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

std::string upper_key(std::string_view name) {
  std::string s;
  for (char c : name)
    if (c != '-' && c != '_') s += static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
  return s;
}

bool is_utf16_name(std::string_view name) { return upper_key(name).rfind("UTF16", 0) == 0; }

// Whether a document found to be in `actual` ("UTF-8", "UTF-16LE", "UTF-16BE") may declare
// `declared`. "UTF-16" fits either byte order. UTF-16 may declare UTF-8 as well: text written
// for UTF-8 and saved in UTF-16 (as Windows tools do) leaves no doubt about its bytes, and
// such documents have always been read.
bool declaration_fits(std::string_view declared, std::string_view actual) {
  if (is_utf8_charset(declared)) return true;
  const std::string key = upper_key(declared);
  return key == "UTF16" ? is_utf16_name(actual) : key == upper_key(actual);
}

// The replacement characters (U+FFFD) in `bytes` of `encoding`, by what writes them in UTF-16
// and in UTF-8 (no other set the documents come in holds one): the converter puts one for
// each byte or sequence the encoding does not define, and more of them after a conversion
// than before betray one.
std::size_t replacement_characters(std::string_view bytes, std::string_view encoding) {
  const std::string key = upper_key(encoding);
  if (key == "UTF16LE" || key == "UTF16BE") {
    const std::string_view mark = key == "UTF16LE" ? "\xFD\xFF" : "\xFF\xFD";
    std::size_t n = 0;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) n += bytes.substr(i, 2) == mark;
    return n;
  }
  std::size_t n = 0;
  for (std::size_t at = bytes.find("\xEF\xBF\xBD"); at != std::string_view::npos; at = bytes.find("\xEF\xBF\xBD", at + 3)) ++n;
  return n;
}

std::string converted(std::string_view bytes, const std::string& encoding) {
  std::string text;
  try {
    text = CodePageConverter(encoding, "UTF-8").convert(bytes);
  } catch (const std::runtime_error&) {
    throw xml_load_error("unsupported encoding " + encoding, 1);
  }
  if (replacement_characters(text, "UTF-8") > replacement_characters(bytes, encoding))
    throw xml_load_error("the document has bytes that " + encoding + " does not define");
  return text;
}

// An encoding name as XML allows it: a letter, then letters, digits, ".", "_" and "-". Nothing
// else reaches the converter (iconv would take "//IGNORE" as an instruction) or a message.
bool is_encoding_name(std::string_view name) {
  const auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  return !name.empty() && letter(name[0]) && std::all_of(name.begin(), name.end(), [&](char c) {
    return letter(c) || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
  });
}

// The encoding the declaration at the start of `text` names; empty without one.
std::string declared_name(std::string_view text) {
  const auto at = xml_declared_encoding(text);
  if (!at) return {};
  const std::string_view name = text.substr(at->first, at->second - at->first);
  if (!is_encoding_name(name)) throw xml_load_error("the declared encoding is not a valid name", 1);
  return std::string(name);
}

}  // namespace

std::optional<std::pair<std::size_t, std::size_t>> xml_declared_encoding(std::string_view text) {
  if (!starts_with_bytes(text, "<?xml") || text.size() < 6 || std::string_view(" \t\r\n").find(text[5]) == std::string_view::npos)
    return std::nullopt;
  const std::size_t end = text.find("?>");
  const std::string_view decl = text.substr(0, end);
  std::size_t at = decl.find("encoding");
  if (at == std::string_view::npos) return std::nullopt;
  at += 8;
  const auto skip_blanks = [&] {
    while (at < decl.size() && std::string_view(" \t\r\n").find(decl[at]) != std::string_view::npos) ++at;
  };
  skip_blanks();
  if (at >= decl.size() || decl[at] != '=') return std::nullopt;
  ++at;
  skip_blanks();
  if (at >= decl.size() || (decl[at] != '"' && decl[at] != '\'')) return std::nullopt;
  const std::size_t close = decl.find(decl[at], at + 1);
  if (close == std::string_view::npos) return std::nullopt;
  return std::pair{at + 1, close};
}

std::string xml_document_as_utf8(std::string bytes) {
  // The byte-order mark, or the UTF-16 form of "<?": the encoding it shows, and the text.
  std::string actual;
  std::string text;
  if (starts_with_bytes(bytes, "\xEF\xBB\xBF")) {
    actual = "UTF-8";
    text = std::move(bytes);
    text.erase(0, 3);
  } else if (starts_with_bytes(bytes, "\xFF\xFE") || starts_with_bytes(bytes, std::string_view("<\0?\0", 4))) {
    actual = "UTF-16LE";
    text = converted(std::string_view(bytes).substr(bytes[0] == '<' ? 0 : 2), actual);
  } else if (starts_with_bytes(bytes, "\xFE\xFF") || starts_with_bytes(bytes, std::string_view("\0<\0?", 4))) {
    actual = "UTF-16BE";
    text = converted(std::string_view(bytes).substr(bytes[0] == '\0' ? 0 : 2), actual);
  }
  if (!actual.empty()) {
    const std::string declared = declared_name(text);
    if (!declared.empty() && !declaration_fits(declared, actual))
      throw xml_load_error("the document is " + actual + " but declares " + declared, 1);
    return text;
  }
  const std::string declared = declared_name(bytes);
  if (declared.empty() || is_utf8_charset(declared)) return bytes;
  // A slip of programs that build the text in UTF-16 and save it in another encoding:
  // refused rather than guessed at.
  if (is_utf16_name(declared)) throw xml_load_error("the document is labelled " + declared + " but is not UTF-16", 1);
  return converted(bytes, declared);
}

}  // namespace platform
