// Every column type the engine can hand over, values and NULLs, through real clients and
// every TDS version they speak.
#include <gtest/gtest.h>

#include "erpsim/support/tds_fixture.h"

namespace erpsimtest {
namespace {

const std::string kCzech = "Příliš žluťoučký kůň úpěl ďábelské ódy";

// pytds prints each value's repr; the 10 001-character nvarchar(max) as its length and last character.
const char* kPytdsScript =
    "cur.execute('select types')\n"
    "for row in cur.fetchall():\n"
    "    print(repr([v if i != 17 or v is None else (len(v), v[-1]) for i, v in enumerate(row)]))\n";

std::string pytds_row(bool date_types_as_text) {
  std::string dates = date_types_as_text
                          ? "'2001-12-31 23:59:59.1234567', '0001-01-01', '08:09:10.123'"
                          : "datetime.datetime(2001, 12, 31, 23, 59, 59, 123456), datetime.date(1, 1, 1), "
                            "datetime.time(8, 9, 10, 123000)";
  return "[255, -32768, -2147483647, 9007199254740993, True, 1.5, -22500000000.0, Decimal('-1234567.891234'), "
         "Decimal('922337203685477.5807'), datetime.datetime(2024, 2, 29, 13, 45, 12, 997000), " +
         dates + ", 'ab   ', '" + kCzech + "', '€ň  ', '" + kCzech +
         " 😀', (10001, 'ř'), b'\\x00\\xff\\x10\\x80', UUID('6f9619ff-8b86-d011-b42d-00c04fc964ff')]\n"
         "[None, None, None, None, None, None, None, None, None, None, None, None, None, None, None, None, None, "
         "None, None, None]\n";
}

TEST(Types, RoundTripWithNullsInPytdsAtEveryTdsVersion) {
  InProcessServer server;
  const struct {
    const char* version;
    bool dates_as_text;
  } versions[] = {{"TDS71", true}, {"TDS71rev1", true}, {"TDS72", true}, {"TDS73A", false},
                  {"TDS73B", false}, {"TDS74", false}};
  for (const auto& v : versions) {
    SCOPED_TRACE(v.version);
    Login login;
    login.tds_version = std::string("pytds.tds_base.") + v.version;
    auto r = run_pytds(server.port(), kPytdsScript, login);
    EXPECT_EQ(r.out, pytds_row(v.dates_as_text)) << r.err;
  }
}

std::vector<std::string> split(const std::string& line, char sep) {
  std::vector<std::string> parts;
  std::size_t at = 0;
  for (;;) {
    std::size_t next = line.find(sep, at);
    parts.push_back(line.substr(at, next - at));
    if (next == std::string::npos) return parts;
    at = next + 1;
  }
}

TEST(Types, RoundTripWithNullsInIsqlOverTheOdbcDriver) {
  InProcessServer server;
  for (const char* version : {"7.4", "7.2", "7.1"}) {
    SCOPED_TRACE(version);
    bool modern = std::string(version) == "7.4";
    Login login;
    login.tds_version = version;
    auto r = run_isql(server.port(), "select types", login);
    auto lines = split(r.out, '\n');
    ASSERT_GE(lines.size(), 3u) << r.out << r.err;
    auto values = split(lines[0], '|');
    ASSERT_EQ(values.size(), 20u) << lines[0];
    const std::vector<std::string> expected = {
        "255", "-32768", "-2147483647", "9007199254740993", "1", "1.5", "-22500000000", "-1234567.891234",
        "922337203685477.5807", "2024-02-29 13:45:12.997", "2001-12-31 23:59:59.1234567",
        modern ? "1-01-01" : "0001-01-01", "08:09:10.123", "ab   ", kCzech, "€ň  ", kCzech + " 😀",
        "" /* long, cut by isql */, "00ff1080", "6F9619FF-8B86-D011-B42D-00C04FC964FF"};
    for (std::size_t i = 0; i < expected.size(); ++i) {
      if (i == 17) {
        EXPECT_EQ(values[i].substr(0, 5), "xxxxx");
        continue;
      }
      EXPECT_EQ(values[i], expected[i]) << "column " << i;
    }
    EXPECT_EQ(lines[1], std::string(19, '|'));
  }
}

TEST(Types, FixedAndVariableTextArrivesIntactInTsql) {
  InProcessServer server;
  auto t = run_tsql(server.port(), "select types");
  EXPECT_NE(t.out.find("\tab   \t" + kCzech + "\t€ň  \t" + kCzech + " 😀\t"), std::string::npos) << t.out << t.err;
  EXPECT_NE(t.out.find("\tNULL\tNULL\n"), std::string::npos) << t.out;
}

}  // namespace
}  // namespace erpsimtest
