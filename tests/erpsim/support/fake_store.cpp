#include "erpsim/support/fake_store.h"

#include <stdexcept>
#include <vector>

namespace erpsimtest {

using erpsim::ColumnInfo;
using erpsim::ResultSink;
using erpsim::SqlType;
using erpsim::Value;

namespace {

ColumnInfo col(std::string name, SqlType type, int length = 0, int precision = 0, int scale = 0,
               bool max_length = false) {
  ColumnInfo c;
  c.name = std::move(name);
  c.type = type;
  c.length = length;
  c.precision = precision;
  c.scale = scale;
  c.max_length = max_length;
  return c;
}

std::vector<ColumnInfo> type_columns() {
  return {
      col("c_tinyint", SqlType::TinyInt),
      col("c_smallint", SqlType::SmallInt),
      col("c_int", SqlType::Int),
      col("c_bigint", SqlType::BigInt),
      col("c_bit", SqlType::Bit),
      col("c_real", SqlType::Real),
      col("c_float", SqlType::Float),
      col("c_decimal", SqlType::Decimal, 0, 19, 6),
      col("c_money", SqlType::Money),
      col("c_datetime", SqlType::DateTime),
      col("c_datetime2", SqlType::DateTime2, 0, 0, 7),
      col("c_date", SqlType::Date),
      col("c_time", SqlType::Time, 0, 0, 3),
      col("c_char", SqlType::Char, 5),
      col("c_varchar", SqlType::VarChar, 40),
      col("c_nchar", SqlType::NChar, 4),
      col("c_nvarchar", SqlType::NVarChar, 60),
      col("c_nvarcharmax", SqlType::NVarChar, 0, 0, 0, true),
      col("c_varbinary", SqlType::VarBinary, 16),
      col("c_guid", SqlType::UniqueIdentifier),
  };
}

// Czech text that only survives when every layer keeps the characters.
const std::string kCzech = "Příliš žluťoučký kůň úpěl ďábelské ódy";

std::vector<Value> type_values() {
  return {
      Value{std::int64_t{255}},
      Value{std::int64_t{-32768}},
      Value{std::int64_t{-2147483647}},
      Value{std::int64_t{9007199254740993}},
      Value{std::int64_t{1}},
      Value{1.5},
      Value{-2.25e10},
      Value{std::string("-1234567.891234")},
      Value{std::string("922337203685477.5807")},
      Value{std::string("2024-02-29 13:45:12.997")},
      Value{std::string("2001-12-31 23:59:59.1234567")},
      Value{std::string("0001-01-01")},
      Value{std::string("08:09:10.123")},
      Value{std::string("ab")},
      Value{kCzech},
      Value{std::string("€ň")},
      Value{kCzech + " 😀"},
      Value{std::string(10000, 'x') + "ř"},
      Value{erpsim::Bytes{0x00, 0xFF, 0x10, 0x80}},
      Value{std::string("6F9619FF-8B86-D011-B42D-00C04FC964FF")},
  };
}

class FakeSession : public erpsim::Session {
 public:
  explicit FakeSession(erpsim::LoginInfo login) : login_(std::move(login)) {}

  bool execute_batch(const std::string& sql, ResultSink& sink) override {
    std::string text = trim(sql);
    if (text == "select 1") {
      one(sink);
    } else if (text == "select types") {
      sink.begin_rows(type_columns());
      auto values = type_values();
      sink.row(erpsim::views_of(values));
      std::vector<Value> nulls(values.size());
      sink.row(erpsim::views_of(nulls));
      sink.statement_done(2, false, erpsim::StatementKind::Select);
    } else if (text == "select two") {
      sink.begin_rows({col("a", SqlType::Int)});
      std::vector<Value> r{Value{std::int64_t{1}}};
      sink.row(erpsim::views_of(r));
      sink.statement_done(1, false, erpsim::StatementKind::Select);
      sink.begin_rows({col("b", SqlType::NVarChar, 10)});
      std::vector<Value> r1{Value{std::string("x")}}, r2{Value{std::string("y")}};
      sink.row(erpsim::views_of(r1));
      sink.row(erpsim::views_of(r2));
      sink.statement_done(2, false, erpsim::StatementKind::Select);
    } else if (text.rfind("select many ", 0) == 0) {
      long n = std::stol(text.substr(12));
      sink.begin_rows({col("n", SqlType::Int), col("s", SqlType::NVarChar, 30)});
      std::vector<Value> row(2);
      long i = 0;
      for (; i < n && !sink.cancelled(); ++i) {
        row[0] = Value{static_cast<std::int64_t>(i)};
        row[1] = Value{std::string("řádek ") + std::to_string(i)};
        sink.row(erpsim::views_of(row));
      }
      if (sink.cancelled()) return false;
      sink.statement_done(i, false, erpsim::StatementKind::Select);
    } else if (text == "select login") {
      sink.begin_rows({col("login", SqlType::NVarChar, 128), col("app", SqlType::NVarChar, 128),
                       col("host", SqlType::NVarChar, 128)});
      std::vector<Value> r{Value{login_.login}, Value{login_.application}, Value{login_.host}};
      sink.row(erpsim::views_of(r));
      sink.statement_done(1, false, erpsim::StatementKind::Select);
    } else if (text == "print info") {
      sink.message({0, 1, 0, "Zpráva pro klienta", "", 1});
      sink.statement_done(std::nullopt, false, erpsim::StatementKind::Other);
      one(sink);
    } else if (text == "engine fails") {
      throw std::runtime_error("disk on fire");
    } else if (text.rfind("use ", 0) == 0) {
      // pytds switches database by name when the login's name differs in case.
      sink.statement_done(std::nullopt, false, erpsim::StatementKind::Other);
    } else if (text == "raise error") {
      sink.message({208, 1, 16, "Invalid object name 'dbo.Neni'.", "", 3});
      sink.statement_done(std::nullopt, false, erpsim::StatementKind::Other);
      return false;
    } else if (text == "exec proc") {
      sink.begin_rows({col("p", SqlType::Int)});
      std::vector<Value> r{Value{std::int64_t{42}}};
      sink.row(erpsim::views_of(r));
      sink.statement_done(1, true, erpsim::StatementKind::Select);
      sink.procedure_done(7);
    } else if (text == "exec failing") {
      sink.message({547, 0, 16, "The DELETE statement conflicted with the REFERENCE constraint.", "hp_SmazDokladOZ", 12});
      sink.statement_done(std::nullopt, true, erpsim::StatementKind::Other);
      sink.procedure_done(-6);
      sink.message({3621, 0, 0, "The statement has been terminated.", "", 2});
      sink.statement_done(std::nullopt, false, erpsim::StatementKind::Other);
      return false;
    } else if (text == "select bad") {
      sink.begin_rows({col("v", SqlType::VarChar, 3)});
      std::vector<Value> r{Value{std::string("too long")}};
      sink.row(erpsim::views_of(r));
      sink.statement_done(1, false, erpsim::StatementKind::Select);
    } else {
      sink.message({50000, 1, 16, "fake engine: unknown batch", "", 1});
      return false;
    }
    return true;
  }

 private:
  static std::string trim(const std::string& s) {
    auto b = s.find_first_not_of(" \t\r\n");
    auto e = s.find_last_not_of(" \t\r\n");
    return b == std::string::npos ? "" : s.substr(b, e - b + 1);
  }
  static void one(ResultSink& sink) {
    sink.begin_rows({col("", SqlType::Int)});
    std::vector<Value> r{Value{std::int64_t{1}}};
    sink.row(erpsim::views_of(r));
    sink.statement_done(1, false, erpsim::StatementKind::Select);
  }
  erpsim::LoginInfo login_;
};

}  // namespace

std::unique_ptr<erpsim::Session> FakeStore::open_session(const erpsim::LoginInfo& login) {
  return std::make_unique<FakeSession>(login);
}

}  // namespace erpsimtest
