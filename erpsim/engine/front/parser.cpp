// The parser's handling of its token stream, and the words it reserves (the grammar itself is
// in the parse_*.cpp files).

#include <set>

#include "engine/front/grammar.h"

namespace erpsim {

namespace {

// Words that cannot be an alias or a column name without brackets.
const std::set<std::string, std::less<>> kReserved = {
    "ADD", "ALL", "ALTER", "AND", "ANY", "AS", "ASC", "BEGIN", "BETWEEN", "BREAK", "BY", "CASE", "CATCH",
    "CHECK", "CLOSE", "COLLATE", "COMMIT", "CONSTRAINT", "CONTINUE", "CREATE", "CROSS", "CURSOR", "DEALLOCATE",
    "DECLARE", "DEFAULT", "DELETE", "DESC", "DISTINCT", "DROP", "ELSE", "END", "EXCEPT", "EXEC", "EXECUTE",
    "EXISTS", "FETCH", "FOR", "FOREIGN", "FROM", "FULL", "GOTO", "GRANT", "GROUP", "HAVING", "IDENTITY", "IF",
    "IN", "INDEX", "INNER", "INSERT", "INTERSECT", "INTO", "IS", "JOIN", "KEY", "LEFT", "LIKE", "MERGE", "NOT",
    "NULL", "ON", "OPEN", "OPTION", "OR", "ORDER", "OUTER", "OVER", "PRIMARY", "PRINT", "PROC", "PROCEDURE",
    "RAISERROR", "REFERENCES", "RETURN", "RIGHT", "ROLLBACK", "SAVE", "SELECT", "SET", "TABLE", "THEN",
    "THROW", "TOP", "TRAN", "TRANSACTION", "TRUNCATE", "TRY", "UNION", "UNIQUE", "UPDATE", "USE", "VALUES",
    "VIEW", "WHEN", "WHERE", "WHILE", "WITH"};

}  // namespace

bool is_reserved_word(std::string_view upper) { return kReserved.count(upper) > 0; }

void Parser::Depth::deeper() {
  ++levels_;
  if (++parser_.depth_ <= kMaxDepth) return;
  SqlError e(191, "Some part of your SQL statement is nested too deeply. Rewrite the query or break it up into smaller queries.", 15);
  e.compile_time = true;
  e.line = parser_.cur().line;
  throw e;
}

bool Parser::accept(std::string_view kw) {
  if (!at(kw)) return false;
  ++p_;
  return true;
}

bool Parser::accept_op(std::string_view o) {
  if (!at_op(o)) return false;
  ++p_;
  return true;
}

void Parser::fail() const {
  const Token& tok = cur().kind == Token::Kind::End && p_ > 0 ? t_[p_ - 1] : cur();
  SqlError e = syntax_error_near(tok.kind == Token::Kind::End ? "" : tok.text);
  if (tok.kind == Token::Kind::Word && is_reserved_word(tok.upper)) {
    e = SqlError(156, "Incorrect syntax near the keyword '" + tok.text + "'.");
    e.compile_time = true;
  }
  e.line = tok.line;
  throw e;
}

void Parser::expect(std::string_view kw) {
  if (!accept(kw)) fail();
}

void Parser::expect_op(std::string_view o) {
  if (!accept_op(o)) fail();
}

bool Parser::at_name() const {
  return cur().kind == Token::Kind::QuotedName || (cur().kind == Token::Kind::Word && !is_reserved_word(cur().upper));
}

std::string Parser::name_part() {
  if (!at_name()) fail();
  return t_[p_++].text;
}

Name Parser::dotted_name() {
  Name n;
  n.push_back(name_part());
  while (at_op(".")) {
    ++p_;
    if (at_op(".")) {
      n.push_back("");
      continue;
    }
    n.push_back(name_part());
  }
  return n;
}

bool Parser::at_label() const {
  return (cur().kind == Token::Kind::Word || cur().kind == Token::Kind::QuotedName) && peek().op(":");
}

}  // namespace erpsim
