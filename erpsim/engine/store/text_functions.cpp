// Text functions as SQL Server counts: in UTF-16 units for Unicode texts, in characters
// otherwise, comparing under the TSQL collation (Czech_CI_AS).
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <vector>

#include "engine/values/collation.h"
#include "engine/store/function_calls.h"
#include "engine/store/sqlite_db.h"

namespace erpsim {

namespace {

// The characters of s that lie wholly within units [from, from + count) (0-based, clipped);
// units are UTF-16 code units for Unicode texts, characters otherwise.
std::string unit_range(const std::string& s, std::int64_t from, std::int64_t count, bool unicode) {
  const std::int64_t end = from > 0 && count > INT64_MAX - from ? INT64_MAX : from + count;
  std::size_t first = s.size(), last = s.size();
  std::int64_t unit = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if ((c & 0xC0) == 0x80) continue;
    const int width = unicode && c >= 0xF0 ? 2 : 1;
    if (first == s.size() && unit >= from) first = i;
    if (unit + width > end) {
      last = i;
      break;
    }
    unit += width;
  }
  return first < last ? s.substr(first, last - first) : std::string();
}

void fn_len(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  if (any_null(argc, argv)) return sqlite3_result_null(ctx);
  std::string s = text_arg(argv[0]);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  sqlite3_result_int64(ctx, static_cast<sqlite3_int64>(text_length(s, unicode_arg(argc, argv))));
}

void fn_left(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  if (any_null(argc, argv)) return sqlite3_result_null(ctx);
  const auto n = sqlite3_value_int64(argv[1]);
  if (n < 0) return set_error(ctx, SqlError(536, "Invalid length parameter passed to the left function."));
  result_text(ctx, unit_range(text_arg(argv[0]), 0, n, unicode_arg(argc, argv)));
}

void fn_right(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  if (any_null(argc, argv)) return sqlite3_result_null(ctx);
  const auto n = sqlite3_value_int64(argv[1]);
  if (n < 0) return set_error(ctx, SqlError(536, "Invalid length parameter passed to the right function."));
  const std::string s = text_arg(argv[0]);
  const bool unicode = unicode_arg(argc, argv);
  const auto len = static_cast<std::int64_t>(text_length(s, unicode));
  result_text(ctx, unit_range(s, len - n, n, unicode));
}

void fn_substring(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  if (any_null(argc, argv)) return sqlite3_result_null(ctx);
  const auto start = sqlite3_value_int64(argv[1]);
  const auto n = sqlite3_value_int64(argv[2]);
  if (n < 0) return set_error(ctx, SqlError(537, "Invalid length parameter passed to the LEFT or SUBSTRING function."));
  // Positions before 1 still count against the length, as in SQL Server.
  result_text(ctx, unit_range(text_arg(argv[0]), start - 1, n, unicode_arg(argc, argv)));
}

// Byte offsets of the characters of a UTF-8 text, plus the end.
std::vector<std::size_t> char_offsets(const std::string& s) {
  std::vector<std::size_t> o;
  for (std::size_t i = 0; i < s.size(); ++i)
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) o.push_back(i);
  o.push_back(s.size());
  return o;
}

std::size_t find_ci(const std::string& s, const std::string& what, std::size_t from) {
  if (what.empty()) return std::string::npos;
  const auto o = char_offsets(s);
  for (std::size_t k = 0; k + 1 < o.size(); ++k) {
    const std::size_t i = o[k];
    if (i < from) continue;
    const std::size_t wl = text_length(what, false);
    if (k + wl >= o.size()) break;
    const std::string piece = s.substr(i, o[k + wl] - i);
    if (piece.size() >= 1 && collate_compare(piece + "x", what + "x") == 0) return i;
  }
  return std::string::npos;
}

void fn_replace(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  if (any_null(argc, argv)) return sqlite3_result_null(ctx);
  const std::string s = text_arg(argv[0]), what = text_arg(argv[1]), with = text_arg(argv[2]);
  if (what.empty()) return result_text(ctx, s);
  std::string out;
  std::size_t pos = 0;
  for (;;) {
    const std::size_t hit = find_ci(s, what, pos);
    if (hit == std::string::npos) break;
    out += s.substr(pos, hit - pos) + with;
    const auto o = char_offsets(s.substr(hit));
    pos = hit + o[std::min(text_length(what, false), o.size() - 1)];
  }
  out += s.substr(pos);
  result_text(ctx, out);
}

void fn_stuff(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  if (any_null(argc - 2, argv)) return sqlite3_result_null(ctx);
  const std::string s = text_arg(argv[0]);
  const auto start = sqlite3_value_int64(argv[1]);
  const auto n = sqlite3_value_int64(argv[2]);
  const bool unicode = unicode_arg(argc, argv);
  const auto len = static_cast<std::int64_t>(text_length(s, unicode));
  if (start < 1 || start > len || n < 0) return sqlite3_result_null(ctx);
  const std::string with = sqlite3_value_type(argv[3]) == SQLITE_NULL ? "" : text_arg(argv[3]);
  result_text(ctx, unit_range(s, 0, start - 1, unicode) + with + unit_range(s, start - 1 + n, len, unicode));
}

void fn_case(sqlite3_context* ctx, sqlite3_value** argv, bool upper) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_null(ctx);
  std::string s = text_arg(argv[0]);
  std::string out;
  for (std::size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      out += static_cast<char>(upper ? std::toupper(c) : std::tolower(c));
      ++i;
      continue;
    }
    // Two-byte Latin letters: Latin-1 and Latin Extended-A (Czech letters among them).
    if ((c & 0xE0) == 0xC0 && i + 1 < s.size()) {
      std::uint32_t cp = ((c & 0x1F) << 6) | (static_cast<unsigned char>(s[i + 1]) & 0x3F);
      bool lower_form = false, upper_form = false;
      if (cp >= 0xC0 && cp <= 0xDE && cp != 0xD7) upper_form = true;
      else if (cp >= 0xE0 && cp <= 0xFE && cp != 0xF7) lower_form = true;
      if (upper_form && !upper) cp += 32;
      else if (lower_form && upper) cp -= 32;
      else if ((cp >= 0x100 && cp <= 0x137) || (cp >= 0x14A && cp <= 0x177)) cp = upper ? (cp & ~1u) : (cp | 1u);
      else if ((cp >= 0x139 && cp <= 0x148) || (cp >= 0x179 && cp <= 0x17E)) {
        const bool is_upper = cp & 1;
        if (upper && !is_upper) --cp;
        if (!upper && is_upper) ++cp;
      }
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
      i += 2;
      continue;
    }
    out += s[i++];
  }
  result_text(ctx, out);
}

void fn_upper(sqlite3_context* ctx, int, sqlite3_value** argv) { fn_case(ctx, argv, true); }
void fn_lower(sqlite3_context* ctx, int, sqlite3_value** argv) { fn_case(ctx, argv, false); }

void fn_charindex(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  if (any_null(argc, argv)) return sqlite3_result_null(ctx);
  const std::string what = text_arg(argv[0]), s = text_arg(argv[1]);
  const bool unicode = unicode_arg(argc, argv);
  const auto start = std::max<std::int64_t>(1, sqlite3_value_int64(argv[2]));
  const std::string skipped = unit_range(s, 0, start - 1, unicode);
  const std::size_t hit = find_ci(s, what, skipped.size());
  if (hit == std::string::npos) return sqlite3_result_int64(ctx, 0);
  sqlite3_result_int64(ctx, static_cast<sqlite3_int64>(text_length(s.substr(0, hit), unicode) + 1));
}

void fn_like(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  if (any_null(argc, argv)) return sqlite3_result_null(ctx);
  sqlite3_result_int(ctx, like_match(text_arg(argv[0]), text_arg(argv[1]), sqlite3_value_int(argv[2]) != 0) ? 1 : 0);
}

std::string xml_escape(const std::string& s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '\r': out += "&#x0D;"; break;
      default: out += c;
    }
  }
  return out;
}

void fn_xmlescape(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_null(ctx);
  result_text(ctx, xml_escape(text_arg(argv[0])));
}

void fn_xmlelem(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[1]) == SQLITE_NULL) return sqlite3_result_null(ctx);
  const std::string name = text_arg(argv[0]);
  result_text(ctx, "<" + name + ">" + xml_escape(text_arg(argv[1])) + "</" + name + ">");
}

}  // namespace

void register_text_functions(sqlite3* db) {
  static constexpr ScalarFunction kFunctions[] = {
      {"tsql_len", 2, fn_len, true},
      {"tsql_left", 3, fn_left, true},
      {"tsql_right", 3, fn_right, true},
      {"tsql_substring", 4, fn_substring, true},
      {"tsql_replace", 3, fn_replace, true},
      {"tsql_stuff", 5, fn_stuff, true},
      {"tsql_upper", 1, fn_upper, true},
      {"tsql_lower", 1, fn_lower, true},
      {"tsql_charindex", 4, fn_charindex, true},
      {"tsql_xmlescape", 1, fn_xmlescape, true},
      {"tsql_xmlelem", 2, fn_xmlelem, true},
      {"tsql_like", 3, fn_like, true},
  };
  register_scalar_functions(db, kFunctions);
}

}  // namespace erpsim
