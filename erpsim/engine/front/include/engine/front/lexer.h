// Splits T-SQL text into tokens: words, [bracketed] and "quoted" names, @variables,
// numbers, money ($12.50: the amount as text), 'strings' and N'strings', 0x binaries and
// operators; comments are skipped.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace erpsim {

struct Token {
  enum class Kind { Word, QuotedName, Variable, Integer, Decimal, Float, Money, String, NString, Binary, Op, End };
  Kind kind = Kind::End;
  std::string text;   // names unquoted, strings unescaped, operators as written
  std::string upper;  // Word: upper case (ASCII)
  int line = 1;
  bool is(std::string_view keyword) const { return kind == Kind::Word && upper == keyword; }
  bool op(std::string_view o) const { return kind == Kind::Op && text == o; }
};

// Throws SqlError (syntax) for an unterminated string, name or comment.
std::vector<Token> tokenize(std::string_view sql);

}  // namespace erpsim
