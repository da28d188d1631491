// Czech_CI_AS comparison and LIKE matching over it, code point by code point.

#include "engine/values/collation.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace erpsim {

namespace {

// Reads one code point of UTF-8; advances i.
std::uint32_t next_code_point(std::string_view s, std::size_t& i) {
  const unsigned char c = static_cast<unsigned char>(s[i++]);
  if (c < 0x80) return c;
  int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
  std::uint32_t cp = c & (0x3F >> extra);
  while (extra-- > 0 && i < s.size()) cp = (cp << 6) | (static_cast<unsigned char>(s[i++]) & 0x3F);
  return cp;
}

// Lower case of Latin-1 and Latin Extended-A letters (Czech among them).
std::uint32_t fold_case(std::uint32_t cp) {
  if (cp >= 'A' && cp <= 'Z') return cp + 32;
  if (cp < 0xC0) return cp;
  if (cp <= 0xDE && cp != 0xD7) return cp + 32;
  if ((cp >= 0x100 && cp <= 0x137) || (cp >= 0x14A && cp <= 0x177)) return cp | 1;
  if ((cp >= 0x139 && cp <= 0x148) || (cp >= 0x179 && cp <= 0x17E)) return (cp & 1) ? cp + 1 : cp;
  return cp;
}

// The base letter of U+00E0..U+00FF and U+0100..U+017F ('.' for none).
constexpr std::string_view kLatin1Base = "aaaaaaaceeeeiiiidnooooo.ouuuuy.y";
constexpr std::string_view kExtendedABase =
    "aaaaaaccccccccddddeeeeeeeeeegggggggghhhhiiiiiiiiiiiijjkkkllllllllllnnnnnnnnnoooooooorrrrrrssssssssttttttuuuuuuuuuuuuwwyyyzzzzzzs";

struct Element {
  std::uint32_t primary = 0;
  std::uint32_t secondary = 0;  // the accent: 0 for none
};

constexpr std::uint32_t kDigits = 0x1000, kLetters = 0x2000, kOther = 0x10000;

std::uint32_t letter(char base, int after = 0) { return kLetters + static_cast<std::uint32_t>(base - 'a') * 4 + static_cast<std::uint32_t>(after); }

// The next collation element of s from i: one character, or "ch".
Element next_element(std::string_view s, std::size_t& i) {
  const std::uint32_t cp = fold_case(next_code_point(s, i));
  if (cp == 'c' && i < s.size() && (s[i] == 'h' || s[i] == 'H')) {
    ++i;
    return {letter('h', 2), 0};
  }
  if (cp >= 'a' && cp <= 'z') return {letter(static_cast<char>(cp)), 0};
  if (cp >= '0' && cp <= '9') return {kDigits + cp, 0};
  if (cp < 0x80) return {cp, 0};
  // Czech letters of their own, right after their base letter.
  switch (cp) {
    case 0x10D: return {letter('c', 1), 0};  // č
    case 0x159: return {letter('r', 1), 0};  // ř
    case 0x161: return {letter('s', 1), 0};  // š
    case 0x17E: return {letter('z', 1), 0};  // ž
    default: break;
  }
  char base = '.';
  if (cp >= 0xE0 && cp <= 0xFF) base = kLatin1Base[cp - 0xE0];
  if (cp >= 0x100 && cp <= 0x17F) base = kExtendedABase[cp - 0x100];
  if (base != '.') return {letter(base), cp};
  return {kOther + cp, 0};
}

std::string_view trim_trailing_blanks(std::string_view s) {
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

}  // namespace

int collate_compare(std::string_view a, std::string_view b) {
  a = trim_trailing_blanks(a);
  b = trim_trailing_blanks(b);
  std::size_t i = 0, j = 0;
  int secondary = 0;  // the first accent difference decides between equal letters
  while (i < a.size() && j < b.size()) {
    const Element x = next_element(a, i), y = next_element(b, j);
    if (x.primary != y.primary) return x.primary < y.primary ? -1 : 1;
    if (secondary == 0 && x.secondary != y.secondary) secondary = x.secondary < y.secondary ? -1 : 1;
  }
  if (i < a.size()) return 1;
  if (j < b.size()) return -1;
  return secondary;
}

namespace {

std::vector<std::uint32_t> folded_code_points(std::string_view s) {
  std::vector<std::uint32_t> out;
  for (std::size_t i = 0; i < s.size();) out.push_back(fold_case(next_code_point(s, i)));
  return out;
}

struct LikeToken {
  enum Kind { Literal, One, Any, Set } kind = Literal;
  std::uint32_t ch = 0;
  bool negated = false;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> ranges;
  bool matches(std::uint32_t c) const {
    if (kind == One) return true;
    if (kind == Literal) return c == ch;
    bool in = false;
    for (const auto& [lo, hi] : ranges) in |= c >= lo && c <= hi;
    return in != negated;
  }
};

// A LIKE pattern's wildcards, sets and literal characters, in order.
std::vector<LikeToken> like_tokens(const std::vector<std::uint32_t>& p) {
  std::vector<LikeToken> tokens;
  for (std::size_t i = 0; i < p.size(); ++i) {
    LikeToken tok;
    if (p[i] == '%') {
      tok.kind = LikeToken::Any;
    } else if (p[i] == '_') {
      tok.kind = LikeToken::One;
    } else if (p[i] == '[' && std::find(p.begin() + static_cast<long>(i) + 1, p.end(), ']') != p.end()) {
      tok.kind = LikeToken::Set;
      std::size_t k = i + 1;
      if (k < p.size() && p[k] == '^') {
        tok.negated = true;
        ++k;
      }
      for (bool first = true; k < p.size() && (p[k] != ']' || first); first = false) {
        if (k + 2 < p.size() && p[k + 1] == '-' && p[k + 2] != ']') {
          tok.ranges.emplace_back(p[k], p[k + 2]);
          k += 3;
        } else {
          tok.ranges.emplace_back(p[k], p[k]);
          ++k;
        }
      }
      i = k;
    } else {
      tok.ch = p[i];
    }
    tokens.push_back(std::move(tok));
  }
  return tokens;
}

// Whether the tokens match the first `length` code points of t whole: wildcard matching with
// backtracking to the last %.
bool tokens_match(const std::vector<LikeToken>& tokens, const std::vector<std::uint32_t>& t, std::size_t length) {
  std::size_t ti = 0, pi = 0, star = std::string::npos, mark = 0;
  while (ti < length) {
    if (pi < tokens.size() && tokens[pi].kind != LikeToken::Any && tokens[pi].matches(t[ti])) {
      ++ti;
      ++pi;
    } else if (pi < tokens.size() && tokens[pi].kind == LikeToken::Any) {
      star = pi++;
      mark = ti;
    } else if (star != std::string::npos) {
      pi = star + 1;
      ti = ++mark;
    } else {
      return false;
    }
  }
  while (pi < tokens.size() && tokens[pi].kind == LikeToken::Any) ++pi;
  return pi == tokens.size();
}

}  // namespace

bool like_match(std::string_view text, std::string_view pattern, bool blank_padded) {
  const auto t = folded_code_points(text);
  const auto tokens = like_tokens(folded_code_points(pattern));
  // Blank-padded: the text matches when it does with any number of its trailing blanks left off.
  std::size_t shortest = t.size();
  if (blank_padded)
    while (shortest > 0 && t[shortest - 1] == ' ') --shortest;
  for (std::size_t length = t.size(); length >= shortest; --length) {
    if (tokens_match(tokens, t, length)) return true;
    if (length == 0) break;
  }
  return false;
}

}  // namespace erpsim
