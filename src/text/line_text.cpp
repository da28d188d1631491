#include "text/line_text.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace text {

std::string line_safe(std::string_view value) {
  std::string out(value.size(), '\0');
  write_line_safe(out.data(), value);
  return out;
}

namespace {

// Each byte as a line keeps it: one lookup a byte instead of three comparisons.
constexpr auto kLineSafeBytes = [] {
  std::array<char, 256> map{};
  for (int b = 0; b < 256; ++b) map[static_cast<std::size_t>(b)] = static_cast<char>(b);
  map['\n'] = ' ';
  map['\r'] = ',';
  map[';'] = ',';
  return map;
}();

constexpr std::uint64_t kEveryByte = 0x0101010101010101u;

// Whether one of the eight bytes of `word` is `byte` (the classic zero-byte test on word ^ byte).
bool holds(std::uint64_t word, unsigned char byte) {
  const std::uint64_t v = word ^ (kEveryByte * byte);
  return ((v - kEveryByte) & ~v & (kEveryByte << 7)) != 0;
}

}  // namespace

char* write_line_safe(char* to, std::string_view value) {
  const char* from = value.data();
  const char* const end = from + value.size();
  // Eight bytes at a time where none needs replacing, as in most text.
  for (; end - from >= 8; from += 8, to += 8) {
    std::uint64_t word;
    std::memcpy(&word, from, sizeof word);
    if (holds(word, '\n') || holds(word, '\r') || holds(word, ';')) {
      for (int i = 0; i < 8; ++i) to[i] = kLineSafeBytes[static_cast<unsigned char>(from[i])];
    } else {
      std::memcpy(to, &word, sizeof word);
    }
  }
  for (; from != end; ++from) *to++ = kLineSafeBytes[static_cast<unsigned char>(*from)];
  return to;
}

std::string replace_all(std::string_view source, std::string_view pattern, std::string_view replacement) {
  if (pattern.empty()) return std::string(source);
  std::string out;
  out.reserve(source.size());
  std::size_t from = 0;
  for (auto at = source.find(pattern); at != std::string_view::npos; at = source.find(pattern, from)) {
    out.append(source, from, at - from);
    out += replacement;
    from = at + pattern.size();
  }
  out.append(source, from);
  return out;
}

void append_crlf_lines(std::string& out, std::string_view text) {
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\n') continue;
    out.append(text, start, i - start);
    out += "\r\n";
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < text.size()) {
    out.append(text, start);
    out += "\r\n";
  }
}

std::string crlf_lines(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  append_crlf_lines(out, text);
  return out;
}

bool is_crlf_lines(std::string_view text) {
  if (!text.empty() && (text.size() < 2 || text.substr(text.size() - 2) != "\r\n")) return false;
  // Every CR has its LF, and there are no more LFs than CRs.
  std::size_t crs = 0;
  for (std::size_t at = text.find('\r'); at != std::string_view::npos; at = text.find('\r', at + 2)) {
    if (at + 1 == text.size() || text[at + 1] != '\n') return false;
    ++crs;
  }
  std::size_t lfs = 0;
  for (std::size_t at = text.find('\n'); at != std::string_view::npos; at = text.find('\n', at + 1)) ++lfs;
  return lfs == crs;
}

std::string_view trim(std::string_view value) {
  auto blank_or_control = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
  while (!value.empty() && blank_or_control(value.front())) value.remove_prefix(1);
  while (!value.empty() && blank_or_control(value.back())) value.remove_suffix(1);
  return value;
}

}  // namespace text
