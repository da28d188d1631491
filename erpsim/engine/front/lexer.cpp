// The lexer: T-SQL text into tokens, with SQL Server's quoting and comment rules.

#include "engine/front/lexer.h"

#include <cctype>

#include "engine/values/money_text.h"
#include "engine/values/types.h"

namespace erpsim {

namespace {

bool word_start(unsigned char c) { return std::isalpha(c) || c == '_' || c == '#' || c >= 0x80; }
bool word_char(unsigned char c) { return std::isalnum(c) || c == '_' || c == '#' || c == '$' || c == '@' || c >= 0x80; }

SqlError unclosed(std::string_view what, int line) {
  SqlError e(105, "Unclosed " + std::string(what) + ".");
  e.compile_time = true;
  e.line = line;
  return e;
}

// The precision a numeric literal needs: its digits, less the leading zeros of the integer part.
std::size_t literal_precision(std::string_view text) {
  std::size_t digits = 0;
  bool leading = true;
  for (char ch : text) {
    if (ch == '.') {
      leading = false;
      continue;
    }
    if (leading && ch == '0') continue;
    leading = false;
    ++digits;
  }
  return digits;
}

// One pass over the text; each read_* method consumes one token (or comment) at i_.
class Lexer {
 public:
  explicit Lexer(std::string_view text) : s_(text) {}

  std::vector<Token> tokens() {
    while (i_ < s_.size()) {
      const unsigned char c = static_cast<unsigned char>(s_[i_]);
      if (c == '\n' || c == '\r') {
        count_lines(i_, i_ + 1);
        ++i_;
      } else if (std::isspace(c)) {
        ++i_;
      } else if (c == '-' && next_is('-')) {
        while (i_ < s_.size() && s_[i_] != '\n' && s_[i_] != '\r') ++i_;
      } else if (c == '/' && next_is('*')) {
        skip_block_comment();
      } else if (c == '\'' || c == '[' || c == '"' || ((c == 'N' || c == 'n') && next_is('\''))) {
        read_quoted();
      } else if (c == '@') {
        read_variable();
      } else if (c == '0' && (next_is('x') || next_is('X'))) {
        read_binary();
      } else if (number_at(i_)) {
        read_number();
      } else if (const std::size_t symbol = currency_symbol_length(s_.substr(i_)); symbol && number_at(i_ + symbol)) {
        read_money(symbol);
      } else if (word_start(c) || (c == '$' && i_ + 1 < s_.size() && word_start(static_cast<unsigned char>(s_[i_ + 1])))) {
        // A $word ($IDENTITY, $PARTITION) reads as one word, which the parser refuses by name.
        read_word();
      } else {
        read_operator();
      }
    }
    Token end;
    end.kind = Token::Kind::End;
    end.line = line_;
    out_.push_back(end);
    return std::move(out_);
  }

 private:
  std::string_view s_;
  std::size_t i_ = 0;
  int line_ = 1;
  std::vector<Token> out_;

  bool next_is(char c) const { return i_ + 1 < s_.size() && s_[i_ + 1] == c; }

  // The length of a line continuation at k: a backslash followed by LF or CR LF, which SQL
  // Server drops from a string or binary constant (0 when there is none).
  std::size_t continuation_at(std::size_t k) const {
    if (s_[k] != '\\') return 0;
    if (s_.substr(k + 1, 1) == "\n") return 2;
    return s_.substr(k + 1, 2) == "\r\n" ? 3 : 0;
  }

  void count_lines(std::size_t from, std::size_t to) {
    for (std::size_t k = from; k < to; ++k)
      if (s_[k] == '\n' || (s_[k] == '\r' && (k + 1 >= s_.size() || s_[k + 1] != '\n'))) ++line_;
  }

  Token start(Token::Kind kind) const {
    Token t;
    t.kind = kind;
    t.line = line_;
    return t;
  }

  // /* ... */, nested as SQL Server nests them.
  void skip_block_comment() {
    int depth = 0;
    std::size_t k = i_;
    while (k < s_.size()) {
      if (s_[k] == '/' && k + 1 < s_.size() && s_[k + 1] == '*') {
        ++depth;
        k += 2;
      } else if (s_[k] == '*' && k + 1 < s_.size() && s_[k + 1] == '/') {
        k += 2;
        if (--depth == 0) break;
      } else {
        ++k;
      }
    }
    if (depth != 0) {
      SqlError e(113, "Missing end comment mark '*/'.");
      e.compile_time = true;
      e.line = line_;
      throw e;
    }
    count_lines(i_, k);
    i_ = k;
  }

  // Strings, N'strings', [names] and "names": the closing mark is doubled to stand for itself.
  void read_quoted() {
    const std::size_t begin = i_;
    if (s_[i_] == 'N' || s_[i_] == 'n') ++i_;
    const char open = s_[i_];
    const char close = open == '[' ? ']' : open;
    Token t = start(open == '\'' ? (i_ > begin ? Token::Kind::NString : Token::Kind::String) : Token::Kind::QuotedName);
    ++i_;
    bool closed = false;
    while (i_ < s_.size()) {
      if (s_[i_] == close) {
        if (next_is(close)) {
          t.text += close;
          i_ += 2;
          continue;
        }
        ++i_;
        closed = true;
        break;
      }
      if (const std::size_t skip = open == '\'' ? continuation_at(i_) : 0) {
        i_ += skip;
        continue;
      }
      t.text += s_[i_++];
    }
    if (!closed) throw unclosed("quotation mark after the character string '" + t.text + "'", line_);
    count_lines(begin, i_);
    out_.push_back(std::move(t));
  }

  // @name and @@NAME.
  void read_variable() {
    const std::size_t begin = i_;
    Token t = start(Token::Kind::Variable);
    ++i_;
    if (i_ < s_.size() && s_[i_] == '@') ++i_;
    while (i_ < s_.size() && word_char(static_cast<unsigned char>(s_[i_]))) ++i_;
    t.text = std::string(s_.substr(begin, i_ - begin));
    t.upper = upper(t.text);
    out_.push_back(std::move(t));
  }

  // 0x..., its hex digits as the token's text.
  void read_binary() {
    const std::size_t begin = i_;
    Token t = start(Token::Kind::Binary);
    i_ += 2;
    while (i_ < s_.size()) {
      if (std::isxdigit(static_cast<unsigned char>(s_[i_])))
        t.text += s_[i_++];
      else if (const std::size_t skip = continuation_at(i_))
        i_ += skip;
      else
        break;
    }
    count_lines(begin, i_);
    out_.push_back(std::move(t));
  }

  bool number_at(std::size_t k) const {
    const auto digit = [&](std::size_t at) { return at < s_.size() && std::isdigit(static_cast<unsigned char>(s_[at])); };
    return digit(k) || (k < s_.size() && s_[k] == '.' && digit(k + 1));
  }

  // $12.50, or any other currency symbol before an amount: a money constant.
  void read_money(std::size_t symbol) {
    Token t = start(Token::Kind::Money);
    i_ += symbol;
    const std::size_t begin = i_;
    skip_digits();
    if (i_ < s_.size() && s_[i_] == '.') {
      ++i_;
      skip_digits();
    }
    t.text = std::string(s_.substr(begin, i_ - begin));
    out_.push_back(std::move(t));
  }

  void skip_digits() {
    while (i_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[i_]))) ++i_;
  }

  // 12, 1.5, .5, 1e3: integer, decimal or float; over 38 digits is error 1007 (compile time).
  void read_number() {
    const std::size_t begin = i_;
    Token t = start(Token::Kind::Integer);
    skip_digits();
    if (i_ < s_.size() && s_[i_] == '.') {
      t.kind = Token::Kind::Decimal;
      ++i_;
      skip_digits();
    }
    if (i_ < s_.size() && (s_[i_] == 'e' || s_[i_] == 'E')) {
      std::size_t k = i_ + 1;
      if (k < s_.size() && (s_[k] == '+' || s_[k] == '-')) ++k;
      if (k < s_.size() && std::isdigit(static_cast<unsigned char>(s_[k]))) {
        t.kind = Token::Kind::Float;
        i_ = k;
        skip_digits();
      }
    }
    t.text = std::string(s_.substr(begin, i_ - begin));
    if (t.kind != Token::Kind::Float && literal_precision(t.text) > 38) {
      SqlError e(1007, "The number '" + t.text + "' is out of the range for numeric representation (maximum precision 38).",
                 15);
      e.compile_time = true;
      e.line = t.line;
      throw e;
    }
    out_.push_back(std::move(t));
  }

  void read_word() {
    const std::size_t begin = i_;
    Token t = start(Token::Kind::Word);
    while (i_ < s_.size() && word_char(static_cast<unsigned char>(s_[i_]))) ++i_;
    t.text = std::string(s_.substr(begin, i_ - begin));
    t.upper = upper(t.text);
    out_.push_back(std::move(t));
  }

  void read_operator() {
    static constexpr std::string_view two[] = {"<>", "!=", "<=", ">=", "!<", "!>", "+=", "-=", "*=", "/=", "::"};
    Token t = start(Token::Kind::Op);
    std::string_view op = s_.substr(i_, 1);
    for (std::string_view o : two) {
      if (s_.substr(i_, 2) == o) {
        op = o;
        break;
      }
    }
    i_ += op.size();
    t.text.assign(op.data(), op.size());
    out_.push_back(std::move(t));
  }

  static std::string upper(std::string text) {
    for (char& ch : text) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return text;
  }
};

}  // namespace

std::vector<Token> tokenize(std::string_view s) { return Lexer(s).tokens(); }

}  // namespace erpsim
