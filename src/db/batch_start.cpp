#include "db/batch_start.h"

#include <initializer_list>
#include <string>
#include <string_view>

namespace db {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

bool is_word_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

bool starts(std::string_view sql, std::size_t at, char first, char second) {
  return at + 1 < sql.size() && sql[at] == first && sql[at + 1] == second;
}

// The position of the next word at or after `at`, past blanks and comments (block comments
// nest in T-SQL).
std::size_t skip_blanks_and_comments(std::string_view sql, std::size_t at) {
  while (at < sql.size()) {
    if (is_blank(sql[at])) {
      ++at;
    } else if (starts(sql, at, '-', '-')) {
      while (at < sql.size() && sql[at] != '\n') ++at;
    } else if (starts(sql, at, '/', '*')) {
      at += 2;
      for (int depth = 1; depth > 0 && at < sql.size();) {
        if (starts(sql, at, '/', '*')) {
          ++depth;
          at += 2;
        } else if (starts(sql, at, '*', '/')) {
          --depth;
          at += 2;
        } else {
          ++at;
        }
      }
    } else {
      break;
    }
  }
  return at;
}

// The word that follows `at`, in upper case; `at` moves past it.
std::string next_word(std::string_view sql, std::size_t& at) {
  at = skip_blanks_and_comments(sql, at);
  std::string word;
  for (; at < sql.size() && is_word_char(sql[at]); ++at) {
    const char c = sql[at];
    word += c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  }
  return word;
}

bool is_one_of(const std::string& word, std::initializer_list<std::string_view> words) {
  for (std::string_view w : words)
    if (word == w) return true;
  return false;
}

}  // namespace

bool must_start_batch(std::string_view sql) {
  std::size_t at = 0;
  const std::string verb = next_word(sql, at);
  if (verb != "CREATE" && verb != "ALTER") return false;
  std::string object = next_word(sql, at);
  if (verb == "CREATE" && object == "OR") {
    if (next_word(sql, at) != "ALTER") return false;
    object = next_word(sql, at);
  }
  if (is_one_of(object, {"PROCEDURE", "PROC", "FUNCTION", "TRIGGER", "VIEW"})) return true;
  return verb == "CREATE" && is_one_of(object, {"DEFAULT", "RULE", "SCHEMA"});
}

}  // namespace db
