#include "platform/text_file.h"

#include "platform/code_page.h"
#include "platform/files.h"

namespace platform {

namespace {

bool starts_with_bytes(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

}  // namespace

std::string decode_text(std::string_view bytes) {
  if (starts_with_bytes(bytes, "\xEF\xBB\xBF")) return std::string(bytes.substr(3));
  if (starts_with_bytes(bytes, "\xFF\xFE")) return CodePageConverter("UTF-16LE", "UTF-8").convert(bytes.substr(2));
  if (starts_with_bytes(bytes, "\xFE\xFF")) return CodePageConverter("UTF-16BE", "UTF-8").convert(bytes.substr(2));
  std::string charset = locale_charset();
  if (is_utf8_charset(charset)) return std::string(bytes);
  return CodePageConverter(charset, "UTF-8").convert(bytes);
}

std::string encode_text(std::string_view utf8, const std::string& charset) {
  if (charset.empty()) {
    std::string locale_set = locale_charset();
    if (is_utf8_charset(locale_set)) return std::string(utf8);
    return CodePageConverter("UTF-8", locale_set).convert(utf8);
  }
  if (is_utf8_charset(charset)) return "\xEF\xBB\xBF" + std::string(utf8);
  std::string upper;
  for (char c : charset) upper += static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
  if (upper == "UTF-16" || upper == "UTF-16LE") return "\xFF\xFE" + CodePageConverter("UTF-8", "UTF-16LE").convert(utf8);
  if (upper == "UTF-16BE") return "\xFE\xFF" + CodePageConverter("UTF-8", "UTF-16BE").convert(utf8);
  return CodePageConverter("UTF-8", charset).convert(utf8);
}

std::vector<std::string> split_lines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\n') continue;
    lines.emplace_back(text.substr(start, i - start));
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < text.size()) lines.emplace_back(text.substr(start));
  return lines;
}

std::vector<std::string> read_text_file_lines(const std::filesystem::path& path) {
  return split_lines(decode_text(read_file_bytes(path)));
}

}  // namespace platform
