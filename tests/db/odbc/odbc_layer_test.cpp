#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "db/odbc/field.h"
#include "db/odbc/odbc_error.h"
#include "db/odbc/server_address.h"
#include "db/odbc/wide_text.h"

namespace {

TEST(ServerAddress, TheFormsOfSqlServersTools) {
  const struct {
    std::string server;
    std::string host;
    std::optional<int> port;
    std::string instance;
  } cases[] = {
      {"erp-sql", "erp-sql", std::nullopt, ""},
      {"erp-sql,1533", "erp-sql", 1533, ""},
      {"erp-sql\\ERP", "erp-sql", std::nullopt, "ERP"},
      {"erp-sql\\ERP,1533", "erp-sql", 1533, "ERP"},
      {"tcp:erp-sql,1533", "erp-sql", 1533, ""},
      {"TCP:erp-sql\\ERP", "erp-sql", std::nullopt, "ERP"},
      {"(local)", "localhost", std::nullopt, ""},
      {"(LOCAL)\\ERP", "localhost", std::nullopt, "ERP"},
      {".", "localhost", std::nullopt, ""},
      {".\\ERP", "localhost", std::nullopt, "ERP"},
      {"localhost,1433", "localhost", 1433, ""},
      {"localhost\\ERP", "localhost", std::nullopt, "ERP"},
      {"10.1.2.3,65535", "10.1.2.3", 65535, ""},
  };
  for (const auto& c : cases) {
    const auto a = odbc::parse_server_address(c.server);
    ASSERT_TRUE(a) << c.server;
    EXPECT_EQ(a->host, c.host) << c.server;
    EXPECT_EQ(a->port, c.port) << c.server;
    EXPECT_EQ(a->instance, c.instance) << c.server;
  }
  for (const char* bad : {"", "tcp:", ",1433", "\\ERP", "host\\", "host,", "host,0", "host,65536", "host,14x3",
                          "host,-1"}) {
    EXPECT_FALSE(odbc::parse_server_address(bad)) << bad;
  }
}

TEST(ServerAddress, InstancesOfTheBrowsersAnswer) {
  auto answer = [](const std::string& text) {
    return std::string("\x05") + static_cast<char>(text.size() & 0xff) + static_cast<char>(text.size() >> 8) + text;
  };
  using Instances = std::vector<odbc::BrowserInstance>;
  const struct {
    std::string answer;
    Instances instances;
  } cases[] = {
      {answer("ServerName;S;InstanceName;OTHER;IsClustered;No;Version;16.0;tcp;1500;;"
              "ServerName;S;InstanceName;ERP;IsClustered;No;Version;16.0;np;\\\\S\\pipe;tcp;50123;;"),
       Instances{{"OTHER", 1500}, {"ERP", 50123}}},
      // An instance that listens on named pipes only has no TCP port to connect to.
      {answer("ServerName;S;InstanceName;ERP;np;\\\\S\\pipe;;"), Instances{{"ERP", std::nullopt}}},
      {answer("ServerName;S;InstanceName;ERP;tcp;99999;;"), Instances{{"ERP", std::nullopt}}},
      {"\x04junk", Instances{}},
      {"", Instances{}},
  };
  for (const auto& c : cases) EXPECT_EQ(odbc::browser_instances(c.answer), c.instances) << c.answer;
}

// SQLWCHAR carries the codec's text (its rules: tests/text/unicode_test.cpp) both ways, bad
// input replaced as everywhere; a read appends to what its buffer holds.
TEST(WideText, CarriesTheCodecsTextInSqlwchar) {
  const std::string czech = "Příliš žluťoučký kůň \xF0\x9F\x98\x80";
  EXPECT_EQ(odbc::from_wide(odbc::to_wide(czech)), czech);
  EXPECT_EQ(odbc::to_wide("\xF0\x9F\x98\x80"), (odbc::WideText{0xD83D, 0xDE00}));
  EXPECT_EQ(odbc::to_wide("a\xC3"), (odbc::WideText{u'a', 0xFFFD}));
  const SQLWCHAR lone[] = {0xD800, u'x'};
  EXPECT_EQ(odbc::from_wide(lone, 2), "\xEF\xBF\xBDx");
  std::string out = "kept;";
  odbc::append_from_wide(out, lone, 2);
  odbc::append_from_wide(out, lone, 0);
  EXPECT_EQ(out, "kept;\xEF\xBF\xBDx");
}

TEST(UnixSeconds, MillisecondRoundingThenTruncationTowards1970) {
  struct Case {
    odbc::SqlTimestamp t;
    std::int64_t expected;
  };
  const Case cases[] = {
      {{1970, 1, 1, 2, 0, 0, 0}, 7200},
      {{2020, 1, 1, 2, 0, 0, 0}, 1577844000},
      {{1970, 1, 1, 0, 0, 0, 0}, 0},
      {{1969, 12, 31, 23, 59, 59, 0}, -1},
      {{1969, 12, 31, 23, 59, 59, 500000000}, 0},
      {{2024, 2, 29, 12, 0, 59, 999600000}, 1709208060},  // rounds up to the next second
      {{2024, 2, 29, 12, 0, 59, 999400000}, 1709208059},
  };
  for (const Case& c : cases) EXPECT_EQ(odbc::unix_seconds(c.t), c.expected) << c.t.year;
}

TEST(Field, ConversionsAndTheirErrors) {
  const odbc::ColumnDesc col{"c", odbc::FieldKind::WideText};
  const odbc::FieldValue text = std::string(" 42 "), bad = std::string("4x"), big = std::int64_t{1} << 40,
                   null = std::monostate{};
  EXPECT_EQ(odbc::Field(col, text).as_int32(), 42);
  EXPECT_THROW(odbc::Field(col, bad).as_int32(), text::ConvertError);
  EXPECT_THROW(odbc::Field(col, big).as_int32(), text::ConvertError);
  EXPECT_EQ(odbc::Field(col, big).as_int64(), std::int64_t{1} << 40);
  EXPECT_EQ(odbc::Field(col, null).as_int32(), 0);
  EXPECT_EQ(odbc::Field(col, null).as_string(), "");
}

}  // namespace
