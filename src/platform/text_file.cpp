#include "platform/text_file.h"

#include <algorithm>

#include "platform/code_page.h"
#include "platform/files.h"
#include "text/unicode.h"

namespace platform {

namespace {

bool starts_with_bytes(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

bool has_byte_order_mark(std::string_view bytes) {
  return starts_with_bytes(bytes, "\xEF\xBB\xBF") || starts_with_bytes(bytes, "\xFF\xFE") ||
         starts_with_bytes(bytes, "\xFE\xFF");
}

// UTF-16 saved without a byte-order mark, told by its NULs: the high bytes of its ASCII
// characters, on one side of at least half of the pairs (a stray NUL in other text is not
// taken for it). Null when the bytes are no such text.
const char* unmarked_utf16(std::string_view bytes) {
  if (bytes.size() < 2 || bytes.size() % 2 != 0) return nullptr;
  std::size_t zeros_first = 0, zeros_second = 0;
  const std::size_t looked_at = std::min<std::size_t>(bytes.size(), 512);
  for (std::size_t i = 0; i < looked_at; i += 2) {
    zeros_first += bytes[i] == '\0';
    zeros_second += bytes[i + 1] == '\0';
  }
  const std::size_t pairs = looked_at / 2;
  if (zeros_second * 2 >= pairs && zeros_first == 0) return "UTF-16LE";
  if (zeros_first * 2 >= pairs && zeros_second == 0) return "UTF-16BE";
  return nullptr;
}


}  // namespace

std::string decode_text(std::string_view bytes) {
  if (starts_with_bytes(bytes, "\xEF\xBB\xBF")) return std::string(bytes.substr(3));
  if (starts_with_bytes(bytes, "\xFF\xFE")) return CodePageConverter("UTF-16LE", "UTF-8").convert(bytes.substr(2));
  if (starts_with_bytes(bytes, "\xFE\xFF")) return CodePageConverter("UTF-16BE", "UTF-8").convert(bytes.substr(2));
  if (const char* utf16 = unmarked_utf16(bytes)) return CodePageConverter(utf16, "UTF-8").convert(bytes);
  std::string charset = locale_charset();
  if (is_utf8_charset(charset)) return std::string(bytes);
  return CodePageConverter(charset, "UTF-8").convert(bytes);
}

bool utf8_read_in_another_charset(std::string_view bytes) {
  if (has_byte_order_mark(bytes) || unmarked_utf16(bytes) || is_utf8_charset(locale_charset())) return false;
  const bool beyond_ascii =
      std::any_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
  return beyond_ascii && text::is_valid_utf8(bytes);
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
