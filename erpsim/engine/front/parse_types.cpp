// Parsing of data types, as declarations, parameters and CAST or CONVERT name them.

#include <map>

#include "engine/front/grammar.h"

namespace erpsim {

namespace {

// The types written without arguments, by their lower-case names.
const std::map<std::string, TypeInfo, std::less<>> kPlainTypes = {
    {"int", {SqlType::Int}},
    {"integer", {SqlType::Int}},
    {"bigint", {SqlType::BigInt}},
    {"smallint", {SqlType::SmallInt}},
    {"tinyint", {SqlType::TinyInt}},
    {"bit", {SqlType::Bit}},
    {"money", {SqlType::Money, 0, false, 19, 4}},
    {"smallmoney", {SqlType::SmallMoney, 0, false, 10, 4}},
    {"real", {SqlType::Real}},
    {"datetime", {SqlType::DateTime}},
    {"smalldatetime", {SqlType::SmallDateTime}},
    {"date", {SqlType::Date}},
    {"uniqueidentifier", {SqlType::UniqueIdentifier}},
    {"sysname", {SqlType::NVarChar, 128}},
    {"text", {SqlType::VarChar, 0, true}},
    {"ntext", {SqlType::NVarChar, 0, true}},
};

}  // namespace

TypeInfo Parser::type(bool in_cast) {
  if (!(cur().kind == Token::Kind::Word || cur().kind == Token::Kind::QuotedName)) fail();
  const int line = cur().line;
  std::string n = lower(cur().text);
  ++p_;
  if (n == "sys" && at_op(".")) {
    ++p_;
    n = lower(name_part());
  }
  if (auto plain = kPlainTypes.find(n); plain != kPlainTypes.end()) return plain->second;
  if (n == "numeric" || n == "decimal" || n == "dec") return decimal_type_arguments();
  if (n == "float") return float_type_argument();
  if (n == "datetime2" || n == "time") return fractional_seconds(n == "time" ? SqlType::Time : SqlType::DateTime2);
  // Without a length, CAST and CONVERT make a text of 30, a declaration one of 1.
  const int default_length = in_cast ? 30 : 1;
  if (n == "char") return sized_type(SqlType::Char, default_length, false);
  if (n == "varchar") return sized_type(SqlType::VarChar, default_length, true);
  if (n == "nchar") return sized_type(SqlType::NChar, default_length, false);
  if (n == "nvarchar") return sized_type(SqlType::NVarChar, default_length, true);
  if (n == "binary") return sized_type(SqlType::VarBinary, default_length, false);
  if (n == "varbinary") return sized_type(SqlType::VarBinary, default_length, true);
  throw unsupported("data type " + n, line);
}

TypeInfo Parser::decimal_type_arguments() {
  TypeInfo t{SqlType::Decimal};
  t.precision = 18;
  if (accept_op("(")) {
    t.precision = small_int();
    if (accept_op(",")) {
      t.scale = small_int();
    }
    expect_op(")");
  }
  if (t.precision < 1 || t.precision > 38 || t.scale > t.precision) fail();
  return t;
}

// float(n) of 24 bits or less is real.
TypeInfo Parser::float_type_argument() {
  TypeInfo t{SqlType::Float};
  if (accept_op("(")) {
    if (small_int() <= 24) t.type = SqlType::Real;
    expect_op(")");
  }
  return t;
}

TypeInfo Parser::fractional_seconds(SqlType type) {
  TypeInfo t{type};
  t.scale = 7;
  if (accept_op("(")) {
    t.scale = small_int();
    expect_op(")");
    if (t.scale > 7) fail();
  }
  return t;
}

TypeInfo Parser::sized_type(SqlType type, int default_length, bool allow_max) {
  TypeInfo t{type};
  if (!accept_op("(")) {
    t.length = default_length;
    return t;
  }
  if (allow_max && at("MAX")) {
    ++p_;
    t.max_length = true;
  } else {
    if (cur().kind != Token::Kind::Integer) fail();
    t.length = small_int();
  }
  expect_op(")");
  return t;
}

int Parser::small_int() {
  if (cur().kind != Token::Kind::Integer || cur().text.size() > 9) fail();
  return std::stoi(t_[p_++].text);
}

}  // namespace erpsim
