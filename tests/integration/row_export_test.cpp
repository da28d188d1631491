// The list export against erpsim through the real ODBC driver: in-process for views of the
// test's own making, through the real binary for the list actions.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "db/odbc/connection.h"
#include "db/odbc/statement.h"
#include "db/session.h"
#include "extras/session_queries.h"
#include "integration/test_server.h"
#include "support/quelvo_run.h"
#include "text/numbers.h"
#include "text/unicode.h"
#include "work/row_export.h"

namespace {

using Result = std::pair<work::ExportOutcome, std::vector<std::string>>;
const work::ExportOutcome Done{work::ExportOutcome::Kind::Done};
const work::ExportOutcome ViewMissing{work::ExportOutcome::Kind::ViewMissing};

using testsupport::crlf_lines;
using testsupport::TestServer;
using testsupport::QuelvoInstall;

class Export : public ::testing::Test {
 protected:
  void SetUp() override {
    server_.open(sql_, "Quelvo");
  }

  // Runs work::export_view for `select * From <view>` and gives its outcome and the lines written.
  std::pair<work::ExportOutcome, std::vector<std::string>> run(const std::string& view) {
    const auto file = dir_ / "out.txt";
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    work::ExportOutcome status;
    {
      platform::StdOutput out(fd, "UTF-8");
      status = work::export_view("select * From " + view, sql_, view, out);
    }
    ::close(fd);
    return {status, crlf_lines(testsupport::read_file(file))};
  }

  TestServer server_;
  db::Session sql_;
  testsupport::TempDir dir_;
};

TEST_F(Export, EveryFieldKindWithNullsInFirstMiddleAndLastColumn) {
  extras::execute_script(sql_, 
      "CREATE TABLE T_Kinds (Ord int NOT NULL, C1 varchar(20) NULL, C2 nvarchar(20) NULL, C3 tinyint NULL, "
      "C4 smallint NULL, C5 int NULL, C6 bigint NULL, C7 bit NULL, C8 real NULL, C9 float NULL, "
      "C10 numeric(19,6) NULL, C11 money NULL, C12 datetime NULL, C13 datetime2(3) NULL, C14 date NULL, "
      "C15 time(0) NULL, C16 varbinary(4) NULL, C17 uniqueidentifier NULL, C18 char(5) NULL)\r\n"
      "GO\r\n"
      "INSERT INTO T_Kinds VALUES (1, 'a;b  ', N'Žluťoučký kůň', 255, -2, 2147483647, 9007199254740993, 1, 12.5, "
      "0.1, 1234.5, 12.3456, '20200101 02:00:00', '19700101 00:00:00.000', '20240131', '14:05:09', 0x0102, "
      "'6F9619FF-8B86-D011-B42D-00C04FC964FF', 'ab   ')\r\n"
      "INSERT INTO T_Kinds VALUES (2, NULL, NULL, NULL, NULL, NULL, NULL, 0, NULL, NULL, NULL, NULL, NULL, NULL, "
      "NULL, NULL, NULL, NULL, NULL)\r\n"
      "INSERT INTO T_Kinds VALUES (3, NULL, NULL, 0, -32768, -2147483648, -9007199254740993, NULL, NULL, NULL, "
      "-0.000001, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL)\r\n"
      "GO\r\n"
      "CREATE VIEW V_Kinds AS SELECT C1, C2, C3, C4, C5, C6, C7, C8, C9, C10, C11, C12, C13, C14, C15, C16, C17, "
      "C18 FROM T_Kinds\r\n"
      "GO\r\n"
      "CREATE VIEW V_NullEnds AS SELECT C1, Ord, C2 FROM T_Kinds WHERE Ord = 2\r\n");
  const auto [status, lines] = run("V_Kinds");
  EXPECT_EQ(status.kind, work::ExportOutcome::Kind::Done);
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "a,b;Žluťoučký kůň;255;-2;2147483647;9007199254740993;True;12.5;0.1;1234.5;12.3456;"
                       "1577836800;-7200;;;;;ab",
                       ";;;;;;False;;;;;;;;;;;",
                       ";;0;-32768;-2147483648;-9007199254740993;;;;-1E-6;;;;;;;;"}));
  const auto [status2, lines2] = run("V_NullEnds");
  EXPECT_EQ(status2.kind, work::ExportOutcome::Kind::Done);
  EXPECT_EQ(lines2, std::vector<std::string>{";2;"});
}

// Decimals come as the driver's exact digits: every precision, scale, sign and size gives
// what the double nearest to the value would.
TEST_F(Export, DecimalsOfEveryPrecisionAndScale) {
  extras::execute_script(sql_, 
      "CREATE TABLE T_Dec (Ord int NOT NULL, D1 numeric(38,0) NULL, D2 numeric(38,20) NULL, D3 decimal(5,5) NULL, "
      "D4 numeric(18,2) NULL)\r\n"
      "GO\r\n"
      "INSERT INTO T_Dec VALUES (1, 12345678901234567890123456789012345678, 123456789012345678.1234567890123456789, "
      "0.00001, -0.5)\r\n"
      "INSERT INTO T_Dec VALUES (2, -1, -0.00000000000000000001, -0.99999, 0)\r\n"
      "GO\r\n"
      "CREATE VIEW V_Dec AS SELECT Ord, D1, D2, D3, D4 FROM T_Dec\r\n");
  EXPECT_EQ(run("V_Dec"), (Result{Done,
                                  {"1;1.23456789012346E37;1.23456789012346E17;1E-5;-0.5",
                                   "2;-1;-1E-20;-0.99999;0"}}));
}

TEST_F(Export, OneColumnEmptyAndMissingViews) {
  extras::execute_script(sql_, 
      "CREATE TABLE T_One (N nvarchar(10) NULL)\r\nGO\r\n"
      "INSERT INTO T_One VALUES (N'x')\r\nINSERT INTO T_One VALUES (NULL)\r\nGO\r\n"
      "CREATE VIEW V_One AS SELECT N FROM T_One\r\nGO\r\n"
      "CREATE VIEW V_Empty AS SELECT N FROM T_One WHERE 1 = 0\r\n");
  EXPECT_EQ(run("V_One"), (Result{Done, {"x", ""}}));
  EXPECT_EQ(run("V_Empty"), (Result{Done, {}}));
  EXPECT_EQ(run("V_Missing"),
            (Result{ViewMissing, {}}));
}

// A block's values in text, by the form the driver handed them in.
std::vector<std::string> block_lines(const odbc::Connection& connection, const std::string& select,
                                    const odbc::DriverDataForms& forms) {
  odbc::Statement statement(connection);
  EXPECT_TRUE(statement.execute(select));
  statement.start_blocks(64 * 1024, forms);
  std::vector<std::string> lines;
  char value[4096];
  while (const std::size_t rows = statement.fetch_block()) {
    const odbc::RowBlock& block = statement.block();
    for (std::size_t r = 0; r < rows; ++r) {
      std::string line;
      for (std::size_t c = 0; c < statement.columns().size(); ++c) {
        line += c > 0 ? ";" : "";
        if (block.is_null(c, r)) continue;
        switch (block.form(c)) {
          case odbc::RowBlock::Form::Text: line.append(value, text::write_utf8(value, block.text(c, r))); break;
          case odbc::RowBlock::Form::Integer: line += std::to_string(block.int64(c, r)); break;
          case odbc::RowBlock::Form::Real: line += text::format_real(block.real(c, r)); break;
          case odbc::RowBlock::Form::DecimalText: line.append(value, text::write_decimal(value, block.decimal_text(c, r))); break;
          case odbc::RowBlock::Form::Decimal: line.append(value, text::write_decimal(value, block.decimal(c, r))); break;
          case odbc::RowBlock::Form::DateTime: line += std::to_string(block.unix_time(c, r)); break;
          case odbc::RowBlock::Form::NotRead: line += "?"; break;
        }
      }
      lines.push_back(line);
    }
  }
  return lines;
}

// FreeTDS hands values as stored (integers, floats, decimals, money, date-times, nvarchar);
// read so, every value of every type must equal what the driver's own conversions give,
// which every other driver's block reading takes: every millisecond of a datetime, the ends
// of each type's range, text that pairs surrogates or pads.
TEST_F(Export, ValuesAsStoredEqualTheDriversConversions) {
  const std::vector<std::string> kinds[] = {
      {"N'a;b\r\nc'", "N'\U0001F600 x'", "N''", "N'Žluťoučký kůň   '", "NULL"},  // T1 nvarchar(20)
      {"N'ab'", "N''", "NULL"},                                                 // T2 nchar(5)
      {"'Příliš'", "'a  '", "''", "NULL"},                                      // T3 varchar(10)
      {"0", "255", "NULL"},                                                     // I1 tinyint
      {"-32768", "32767"},                                                      // I2 smallint
      {"-2147483648", "2147483647", "NULL"},                                    // I3 int
      {"-9223372036854775808", "9223372036854775807", "0"},                     // I4 bigint
      {"0", "1", "NULL"},                                                       // B bit
      {"0.1", "3.4E38", "-1.17549435E-38", "NULL"},                             // R real
      {"0.1", "1E300", "-5E-324", "123456789.125", "NULL"},                     // F float
      {"922337203685477.5807", "-922337203685477.5808", "-0.0001", "0", "NULL"},  // M money
      {"214748.3647", "-214748.3648", "12.5"},                                  // SM smallmoney
      {"99999999999999999999999999999999999999", "-1", "0", "NULL"},            // D1 numeric(38,0)
      {"0.00000000000000000000000000000000000001", "-0.5", "0"},                // D2 numeric(38,38)
      {"1234.5", "-0.000001", "999999999999.999999"},                           // D3 numeric(18,6)
      {"'19000101 00:00'", "'20790606 23:59'", "'19500615 12:34'", "NULL"},     // SD smalldatetime
      {"'00010101 00:00:00.0000000'", "'99991231 23:59:59.9999999'", "'19700101 00:00:00.0005'",
       "'19691231 23:59:59.9995'", "NULL"},                                     // D2T datetime2(7)
  };
  std::string script =
      "CREATE TABLE T_Forms (Ord int NOT NULL, T1 nvarchar(20) NULL, T2 nchar(5) NULL, T3 varchar(10) NULL, "
      "I1 tinyint NULL, I2 smallint NOT NULL, I3 int NULL, I4 bigint NOT NULL, B bit NULL, R real NULL, "
      "F float NULL, M money NULL, SM smallmoney NOT NULL, D1 numeric(38,0) NULL, D2 numeric(38,38) NOT NULL, "
      "D3 numeric(18,6) NOT NULL, SD smalldatetime NULL, D2T datetime2(7) NULL, DT datetime NULL)\r\nGO\r\n";
  // Every millisecond of a second, and the ends of datetime's range.
  const char* const moments[] = {"17530101 00:00:00", "99991231 23:59:59", "19691231 23:59:59", "20200101 02:00:00"};
  for (int i = 0; i < 1004; ++i) {
    script += "INSERT INTO T_Forms VALUES (" + std::to_string(i);
    for (const auto& values : kinds) script += ", " + values[static_cast<std::size_t>(i) % values.size()];
    char ms[8];
    std::snprintf(ms, sizeof ms, ".%03d", i % 1000);
    script += std::string(", '") + moments[i % 4] + ms + "')\r\n";
  }
  script += "INSERT INTO T_Forms (Ord, I2, I4, SM, D2, D3) VALUES (1004, 0, 0, 0, 0, 0)\r\n";
  extras::execute_script(sql_, script);

  odbc::Environment env("");
  odbc::Connection connection(env);
  connection.connect({odbc::ServerName(server_.server_value()), server_.database(), server_.login(), server_.password(), false, "tests"});
  const std::string select = "select * from T_Forms order by Ord";
  const std::vector<std::string> converted = block_lines(connection, select, odbc::DriverDataForms{false});
  ASSERT_EQ(converted.size(), 1005u);
  EXPECT_EQ(block_lines(connection, select, odbc::DriverDataForms{true}), converted);
}

// Rows arrive a block at a time: rows of later blocks, an error in a later block, and text
// of unbounded length (read a row at a time) come out as they would row by row.
TEST_F(Export, ManyBlocksAnErrorInALaterBlockAndUnboundedText) {
  std::string script =
      "CREATE TABLE T_Many (Ord int NOT NULL, Txt nvarchar(10) NOT NULL, Memo nvarchar(max) NULL)\r\nGO\r\n"
      "INSERT INTO T_Many VALUES (1, N'1', N'Dlouhý; text')\r\n";
  for (int step = 1; step < 4096; step *= 2) {
    script += "INSERT INTO T_Many SELECT Ord + " + std::to_string(step) + ", CONVERT(nvarchar(10), Ord + " +
              std::to_string(step) + "), Memo FROM T_Many\r\n";
  }
  script +=
      "UPDATE T_Many SET Txt = N'x' WHERE Ord = 3000\r\nGO\r\n"
      "CREATE VIEW V_Many AS SELECT Ord, Txt FROM T_Many WHERE Ord <> 3000\r\nGO\r\n"
      "CREATE VIEW V_ManyBad AS SELECT Ord, CONVERT(int, Txt) AS N FROM T_Many\r\nGO\r\n"
      "CREATE VIEW V_Memo AS SELECT Ord, Memo FROM T_Many WHERE Ord <= 3\r\n";
  extras::execute_script(sql_, script);

  std::vector<std::string> rows;
  for (int i = 1; i <= 4096; ++i) {
    if (i != 3000) rows.push_back(std::to_string(i) + ";" + std::to_string(i));
  }
  EXPECT_EQ(run("V_Many"), (Result{Done, rows}));

  rows.resize(2999);
  rows.push_back("EMSError: Conversion failed when converting the nvarchar value 'x' to data type int.");
  EXPECT_EQ(run("V_ManyBad"),
            (Result{{work::ExportOutcome::Kind::Failed, db::Cause::Unknown,
                     "Conversion failed when converting the nvarchar value 'x' to data type int."},
                    rows}));

  EXPECT_EQ(run("V_Memo"), (Result{Done, {"1;Dlouhý, text", "2;Dlouhý, text", "3;Dlouhý, text"}}));
}

// A text value far longer than a server's default text size (4 KB) and FreeTDS's (64 KB)
// comes through whole: the session sets the text size with its options.
TEST_F(Export, LongTextComesThroughWhole) {
  std::string value;
  for (int i = 0; i < 40000; ++i) value += i == 20000 ? "a;b" : "ž";
  extras::execute_script(sql_, "CREATE TABLE T_Long (Ord int NOT NULL, Memo nvarchar(max) NULL)\r\nGO\r\n"
                      "INSERT INTO T_Long VALUES (1, N'" + value + "')\r\nGO\r\n"
                      "CREATE VIEW V_Long AS SELECT Ord, Memo FROM T_Long\r\n");
  std::string line = "1;" + value;
  line.replace(line.find(';', 2), 1, ",");
  EXPECT_EQ(run("V_Long"), (Result{Done, {line}}));
}

// The list actions through the binary, with rows of the test's making in the countries
// and currencies tables.
class ListActions : public ::testing::Test {
 protected:
  void SetUp() override {
    server_.install(
        "DELETE FROM TabZeme\r\nDELETE FROM TabKodMen\r\n"
        "INSERT INTO TabZeme (ISOKod, ISOKod3, ISOCislo, Nazev, NazevAnglicky, ClenEU, Predvolba, DatPorizeni, "
        "DatZmeny) VALUES (N'CZ', 'CZE', 203, N'Česko; a\r\nŘ', 'Czechia', 1, '+420', '20200101 02:00:00', NULL)\r\n"
        "INSERT INTO TabZeme (ISOKod, ISOKod3, ISOCislo, Nazev, NazevAnglicky, ClenEU, Predvolba, DatPorizeni, "
        "DatZmeny) VALUES (N'DE', 'DEU', 276, N'Německo', 'Germany', 1, '+49', '20190101 00:00:00', "
        "'20200101 02:00:01')\r\n"
        "INSERT INTO TabKodMen (Kod, Nazev, Symbol, Kurz, JednotkaMeny, KurzFixni, DesetinnaMista, DatumKurzu, "
        "DatPorizeni, DatZmeny) VALUES (N'EUR', N'Euro', N'€', 25.125, 1, NULL, 2, '20240131', "
        "'20000101 00:00:00', NULL)\r\n");
    install_.write_ini(server_.ini());
  }

  std::vector<std::string> export_lines(const std::vector<std::string>& args, const std::string& locale = "C.UTF-8") {
    auto r = install_.run(args, locale);
    EXPECT_EQ(r.exit_code, 0);
    return crlf_lines(r.out);
  }

  TestServer server_;
  QuelvoInstall install_;
};

TEST_F(ListActions, TimeFilterIsStrictAndAppliesByAction) {
  const std::string cz = "1;CZ;CZE;203;Česko, a, Ř;Czechia;True;+420;1577836800";
  const std::string de = "2;DE;DEU;276;Německo;Germany;True;+49;1577836801";
  // 1577836800 is 2020-01-01 00:00:00 Unix, the database's 02:00:00: CZ equals it, DE is one second later.
  EXPECT_EQ(export_lines({"-action", "molvarr-countries", "-t", "1577836800"}), std::vector<std::string>{de});
  EXPECT_EQ(export_lines({"-action", "molvarr-countries", "-t", "1577836799"}), (std::vector<std::string>{cz, de}));
  EXPECT_EQ(export_lines({"-action", "molvarr-countries"}), (std::vector<std::string>{cz, de}));
  const std::string eur = "1;EUR;Euro;€;25.125;1;;2;;946677600";
  EXPECT_EQ(export_lines({"-action", "molvarr-currencies", "-t", "2000000000"}), std::vector<std::string>{eur});
  EXPECT_EQ(export_lines({"-action", "molvarr-currencies"}), std::vector<std::string>{eur});
}

TEST_F(ListActions, TextIsWrittenInTheLocalesCharacterSet) {
  // ISO-8859-2 has Č, ě and Ř; ISO-8859-1 has none of them.
  EXPECT_EQ(export_lines({"-action", "molvarr-countries"}, "cs_CZ.ISO-8859-2")[0],
            "1;CZ;CZE;203;\xC8" "esko, a, \xD8;Czechia;True;+420;1577836800");
  EXPECT_EQ(export_lines({"-action", "molvarr-countries"}, "en_US.ISO-8859-1")[1], "2;DE;DEU;276;N?mecko;Germany;True;+49;1577836801");
}

TEST_F(ListActions, ServerErrorMidRowsGivesTheRowsTheErrorLineThenCode30) {
  server_.install(
      "CREATE TABLE T_Bad (Ord int NOT NULL, Txt nvarchar(10) NOT NULL)\r\nGO\r\n"
      "INSERT INTO T_Bad VALUES (1, N'1')\r\nINSERT INTO T_Bad VALUES (2, N'2')\r\n"
      "INSERT INTO T_Bad VALUES (3, N'x')\r\nGO\r\n"
      "DROP VIEW hvw_Molvar_Currencies_CisMeny\r\nGO\r\n"
      "CREATE VIEW hvw_Molvar_Currencies_CisMeny AS SELECT Ord, CONVERT(int, Txt) AS N FROM T_Bad\r\n");
  EXPECT_EQ(export_lines({"-action", "molvarr-currencies"}),
            (std::vector<std::string>{"1;1", "2;2",
                                      "EMSError: Conversion failed when converting the nvarchar value 'x' to data type int.",
                                      "ERROR;30;Chyba v kódování výstupu"}));
}

TEST_F(ListActions, EmptyViewWritesNothingAndAMissingViewCode999) {
  EXPECT_EQ(export_lines({"-action", "clients", "-t", "2000000000"}), std::vector<std::string>{});
  server_.install("DROP VIEW hvw_Orders_ObjednavkyZakazky");
  EXPECT_EQ(export_lines({"-action", "orders", "-t", "0"}),
            std::vector<std::string>{"ERROR;999;Nebyl nalezen přehled: hvw_Orders_ObjednavkyZakazky"});
}

}  // namespace
