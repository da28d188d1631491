// The column forms of a result set: NOT NULL int, bit, float, money and datetime columns
// travel in SQL Server's fixed-length forms (no length byte), everything else in the nullable
// ones; a NULL in a NOT NULL column is refused, not sent.
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <vector>

#include "engine/engine.h"
#include "tds/row_encoder.h"

namespace erpsim::tds {
namespace {

ColumnInfo column(SqlType type, bool nullable) {
  ColumnInfo c;
  c.name = "c";
  c.type = type;
  c.nullable = nullable;
  c.precision = 10;
  c.scale = 2;
  return c;
}

// Everything written to `out` until the message ends, without packet headers.
std::vector<std::uint8_t> written(int fd) {
  std::vector<std::uint8_t> data(4096);
  const ssize_t n = ::read(fd, data.data(), data.size());
  data.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  return data.size() > kHeaderSize ? std::vector<std::uint8_t>(data.begin() + kHeaderSize, data.end()) : data;
}

struct Encoded {
  std::vector<std::uint8_t> metadata;  // the type bytes of each column, TYPE_INFO whole
  std::vector<std::uint8_t> row;       // the ROW token's data
  std::optional<std::string> refused;
};

Encoded encode(const std::vector<ColumnInfo>& columns, const std::vector<Value>& values) {
  int fds[2];
  EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  Socket server(fds[0]), client(fds[1]);
  ByteStream stream(server);
  PacketWriter out(stream, 4096);
  RowEncoder encoder(kTds74);
  out.begin_message(kTabularResult);
  encoder.begin(out, columns);
  const std::size_t marker = 0xEE;
  out.u8(marker);
  Encoded e;
  e.refused = encoder.row(out, erpsim::views_of(values));
  out.end_message();
  const std::vector<std::uint8_t> data = written(client.fd());
  // COLMETADATA, count, then per column: user type (4), flags (2), TYPE_INFO, name (1 + 2).
  std::size_t at = 3;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    at += 6;
    for (; data[at + 1] != 1 || data[at + 2] != 'c'; ++at) e.metadata.push_back(data[at]);
    e.metadata.push_back(data[at]);
    at += 4;
  }
  EXPECT_EQ(data[at], marker);
  if (at + 1 < data.size()) e.row.assign(data.begin() + static_cast<std::ptrdiff_t>(at) + 2, data.end());
  return e;
}

TEST(RowEncoder, NotNullColumnsTravelInTheFixedForms) {
  struct Case {
    SqlType type;
    Value value;
    std::vector<std::uint8_t> fixed_info, fixed_row;  // NOT NULL
    std::vector<std::uint8_t> nullable_info;          // NULL allowed
  } cases[] = {
      {SqlType::TinyInt, std::int64_t{7}, {kInt1}, {7}, {kIntN, 1}},
      {SqlType::SmallInt, std::int64_t{-2}, {kInt2}, {0xFE, 0xFF}, {kIntN, 2}},
      {SqlType::Int, std::int64_t{258}, {kInt4}, {2, 1, 0, 0}, {kIntN, 4}},
      {SqlType::BigInt, std::int64_t{1}, {kInt8}, {1, 0, 0, 0, 0, 0, 0, 0}, {kIntN, 8}},
      {SqlType::Bit, std::int64_t{1}, {kBit}, {1}, {kBitN, 1}},
      {SqlType::Float, 0.5, {kFloat8}, {0, 0, 0, 0, 0, 0, 0xE0, 0x3F}, {kFloatN, 8}},
      {SqlType::Real, 0.5, {kFloat4}, {0, 0, 0, 0x3F}, {kFloatN, 4}},
      {SqlType::Money, std::string("1"), {kMoney}, {0, 0, 0, 0, 0x10, 0x27, 0, 0}, {kMoneyN, 8}},
      {SqlType::SmallMoney, std::string("1"), {kMoney4}, {0x10, 0x27, 0, 0}, {kMoneyN, 4}},
      {SqlType::DateTime, std::string("1900-01-02 00:00:01"), {kDateTime}, {1, 0, 0, 0, 44, 1, 0, 0}, {kDateTimeN, 8}},
      {SqlType::SmallDateTime, std::string("1900-01-02 00:01:00"), {kDateTime4}, {1, 0, 1, 0}, {kDateTimeN, 4}},
      // Decimal has no fixed form that SQL Server uses: the same for both.
      {SqlType::Decimal, std::string("1.50"), {kDecimalN, 9, 10, 2}, {9, 1, 150, 0, 0, 0, 0, 0, 0, 0}, {kDecimalN, 9, 10, 2}},
  };
  for (const auto& c : cases) {
    const Encoded fixed = encode({column(c.type, false)}, {c.value});
    EXPECT_EQ(fixed.metadata, c.fixed_info) << type_name(c.type);
    EXPECT_EQ(fixed.row, c.fixed_row) << type_name(c.type);
    const Encoded nullable = encode({column(c.type, true)}, {Value{}});
    EXPECT_EQ(nullable.metadata, c.nullable_info) << type_name(c.type);
    EXPECT_EQ(nullable.row, std::vector<std::uint8_t>{0}) << type_name(c.type) << ": NULL is a length of 0";
    if (c.fixed_info != c.nullable_info) {
      const Encoded refused = encode({column(c.type, false)}, {Value{}});
      EXPECT_TRUE(refused.refused && refused.row.empty()) << type_name(c.type) << ": NULL sent in a fixed form";
    }
  }
}

// Text goes out in one pass, measured as it is encoded: UTF-16 for nchar and nvarchar, code
// page 1250 for char and varchar, what cannot be read or written replaced, a fixed length
// padded with blanks, a value longer than declared refused whole.
TEST(RowEncoder, TextIsEncodedMeasuredAndCheckedInOnePass) {
  auto text = [](SqlType type, int length) {
    ColumnInfo c = column(type, true);
    c.length = length;
    return c;
  };
  using Bytes = std::vector<std::uint8_t>;
  const struct {
    const char* name;
    ColumnInfo column;
    std::string value;
    Bytes row;  // empty: refused
  } cases[] = {
      {"ASCII", text(SqlType::NVarChar, 10), "Ab;", {6, 0, 'A', 0, 'b', 0, ';', 0}},
      {"Czech", text(SqlType::NVarChar, 10), "Žár", {6, 0, 0x7D, 0x01, 0xE1, 0, 'r', 0}},
      {"three bytes", text(SqlType::NVarChar, 10), "a€", {4, 0, 'a', 0, 0xAC, 0x20}},
      {"beyond the basic plane", text(SqlType::NVarChar, 10), "😀", {4, 0, 0x3D, 0xD8, 0x00, 0xDE}},
      {"malformed", text(SqlType::NVarChar, 10), "a\xC3", {4, 0, 'a', 0, 0xFD, 0xFF}},
      {"a long ASCII run in UTF-16, then Czech", text(SqlType::NVarChar, 20), "abcdefghijŽ",
       {22, 0, 'a', 0, 'b', 0, 'c', 0, 'd', 0, 'e', 0, 'f', 0, 'g', 0, 'h', 0, 'i', 0, 'j', 0, 0x7D, 0x01}},
      {"Czech within the first eight bytes", text(SqlType::NVarChar, 20), "abcŽdefghi",
       {20, 0, 'a', 0, 'b', 0, 'c', 0, 0x7D, 0x01, 'd', 0, 'e', 0, 'f', 0, 'g', 0, 'h', 0, 'i', 0}},
      {"a long ASCII run", text(SqlType::VarChar, 20), "abcdefghijk", {11, 0, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k'}},
      {"code page 1250", text(SqlType::VarChar, 10), "Žá€中", {4, 0, 0x8E, 0xE1, 0x80, '?'}},
      {"exactly as long as declared", text(SqlType::NVarChar, 2), "ťo", {4, 0, 0x65, 0x01, 'o', 0}},
      {"longer than declared in UTF-16", text(SqlType::NVarChar, 1), "ťo", {}},
      {"longer than declared in the code page", text(SqlType::VarChar, 2), "ťoo", {}},
      {"padded", text(SqlType::NChar, 3), "ž", {6, 0, 0x7E, 0x01, ' ', 0, ' ', 0}},
      {"padded in the code page", text(SqlType::Char, 3), "ž", {3, 0, 0x9E, ' ', ' '}},
  };
  for (const auto& c : cases) {
    const Encoded e = encode({c.column}, {Value{c.value}});
    EXPECT_EQ(e.row, c.row) << c.name;
    EXPECT_EQ(e.refused.has_value(), c.row.empty()) << c.name;
  }
}

}  // namespace
}  // namespace erpsim::tds
