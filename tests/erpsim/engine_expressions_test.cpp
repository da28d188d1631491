// Expressions with T-SQL semantics where SQLite differs: text concatenation, integer division,
// conversions, the collation's comparisons, string functions; and the errors they raise.
#include <gtest/gtest.h>

#include "erpsim/engine_recorder.h"

namespace {

using enginetest::Engine;

TEST(EngineExpressions, ValuesAsSqlServerComputesThem) {
  Engine e;
  ASSERT_TRUE(e.run("CREATE TABLE T_Num (Q numeric(19,6) NULL, I int NULL, S nvarchar(20) NULL, C char(5) NULL)").ok);
  ASSERT_TRUE(e.run("INSERT INTO T_Num VALUES (1.5, 3, N'abc  ', 'ab')").ok);
  struct Case {
    const char* expr;
    const char* want;
  } cases[] = {
      {"N'a' + 'b' + N'č'", "abč"},
      {"'a' + NULL", "NULL"},
      {"3 / 2", "1"},
      {"3.0 / 2", "1.500000000000"},
      {"-7 / 2", "-3"},
      {"7 % 3", "1"},
      {"'1' + 1", "2"},
      {"CONVERT(NVARCHAR, Q) FROM T_Num", "1.500000"},
      {"CONVERT(NVARCHAR, I) + N'/' + CONVERT(NVARCHAR, Q) FROM T_Num", "3/1.500000"},
      {"CONVERT(int, '42')", "42"},
      {"CONVERT(int, ' 42 ')", "42"},
      {"CAST('' AS int)", "0"},
      {"CAST(12.7 AS int)", "12"},
      {"CAST('2.50' AS numeric(10,2))", "2.50"},
      {"CAST(-1.5 AS numeric(10,2))", "-1.50"},
      {"CAST(-0.001 AS numeric(10,2))", "0.00"},
      {"CAST(0.05 AS numeric(10,1))", "0.1"},
      {"CONVERT(varchar(10), CAST('20240305 10:11:12' AS datetime), 104)", "05.03.2024"},
      {"RIGHT('000' + CONVERT(NVARCHAR, CONVERT(int, SUBSTRING(N'R-007', LEN(N'R-007') - 2, 3)) + 1), 3)", "008"},
      {"RIGHT('000' + CONVERT(NVARCHAR, CONVERT(int, SUBSTRING(N'R-999', LEN(N'R-999') - 2, 3)) + 1), 3)", "000"},
      {"LEN(S) FROM T_Num", "3"},
      {"LEN(C) FROM T_Num", "2"},
      {"C + '|' FROM T_Num", "ab   |"},
      {"ISNULL(NULL, 5)", "5"},
      {"ISNULL(CAST(NULL AS varchar(3)), 'abcdef')", "abc"},
      {"COALESCE(NULL, NULL, N'x')", "x"},
      {"NULLIF(1, 1)", "NULL"},
      {"SUBSTRING(N'Příliš', 2, 3)", "říl"},
      {"SUBSTRING('abc', 0, 2)", "a"},
      {"LEFT(N'žluť', 2) + RIGHT(N'kůň', 1)", "žlň"},
      {"REPLACE(N'a|b|c', N'|', N'')", "abc"},
      {"REPLACE(N'Abc abc', N'ABC', N'x')", "x x"},
      {"STUFF(N', 1/2, 3/4', 1, 2, '')", "1/2, 3/4"},
      {"CHARINDEX('b', 'abcb')", "2"},
      {"CHARINDEX('b', 'abcb', 3)", "4"},
      {"UPPER(N'čeřovský') + LOWER('ABC')", "ČEŘOVSKÝ" "abc"},
      {"LTRIM('  a ') + RTRIM(' b  ') + '|'", "a  b|"},
      {"CASE WHEN 'abc' = 'ABC  ' THEN 1 ELSE 0 END", "1"},
      {"CASE WHEN N'Čaj' = N'čaj' THEN 1 ELSE 0 END", "1"},
      {"CASE 2 WHEN 1 THEN 'one' WHEN 2 THEN 'two' END", "two"},
      {"CASE WHEN 'abc' LIKE 'A%' THEN 1 ELSE 0 END", "1"},
      {"CASE WHEN N'Čaj' LIKE N'č_j' AND 'x7' LIKE '[a-z][0-9]' AND 'b' NOT LIKE '[^a-c]' AND 'a%' LIKE '%[%]' "
       "THEN 1 ELSE 0 END", "1"},
      {"CASE WHEN 5 BETWEEN 1 AND 5 THEN 1 ELSE 0 END", "1"},
      {"CASE WHEN 'x' IN ('a', 'X') THEN 1 ELSE 0 END", "1"},
      {"CASE WHEN CAST('20240101' AS datetime) < '20240101 00:00:01' THEN 1 ELSE 0 END", "1"},
      {"ROUND(2.567, 2)", "2.570"},
      {"ABS(-3)", "3"},
      {"STUFF((SELECT ', ' + CONVERT(NVARCHAR, I) FROM T_Num FOR XML PATH('')), 1, 2, '')", "3"},
      {"(SELECT N'<' + S FROM T_Num FOR XML PATH(''))", "&lt;abc  "},
      {"(SELECT I FROM T_Num WHERE I = 3) + (SELECT I FROM T_Num WHERE I = 4)", "NULL"},
      {"APP_NAME() + N'/' + DB_NAME()", "Quelvo/ERP"},
      {"'a\\\nb' + N'c\\\r\nd' + 'e\\\rf'", "abcde\\\rf"},  // a line continuation: LF or CR LF only
  };
  for (const auto& c : cases) {
    auto r = e.run(std::string("SELECT ") + c.expr);
    EXPECT_TRUE(r.ok) << c.expr << ": " << r.messages_text();
    EXPECT_EQ(r.set_text(), c.want) << c.expr;
  }
}

TEST(EngineExpressions, FailuresRaiseSqlServerErrors) {
  Engine e;
  ASSERT_TRUE(e.run("CREATE TABLE T_Two (ID int NULL) INSERT INTO T_Two VALUES (1), (2)").ok);
  struct Case {
    const char* sql;
    int number;
    const char* text;
  } cases[] = {
      {"SELECT 1 / 0", 8134, "Divide by zero error encountered."},
      {"SELECT CONVERT(int, N'x1')", 245, "Conversion failed when converting the nvarchar value 'x1' to data type int."},
      {"SELECT CONVERT(int, 'x1')", 245, "Conversion failed when converting the varchar value 'x1' to data type int."},
      {"SELECT CAST('abc' AS numeric(19,6))", 8114, "Error converting data type varchar to numeric."},
      {"SELECT CAST('20241301' AS datetime)", 242,
       "The conversion of a varchar data type to a datetime data type resulted in an out-of-range value."},
      {"SELECT CAST('2024x0101' AS datetime)", 241, "Conversion failed when converting date and/or time from character string."},
      {"SELECT CAST(1000 AS numeric(3,0))", 8115, "Arithmetic overflow error converting int to data type numeric."},
      {"SELECT CAST(300 AS tinyint)", 220, "Arithmetic overflow error for data type tinyint, value = 300."},
      {"SELECT (SELECT 1 FROM T_Two)", 512,
       "Subquery returned more than 1 value. This is not permitted when the subquery follows =, !=, <, <= , >, >= or "
       "when the subquery is used as an expression."},
  };
  for (const auto& c : cases) {
    auto r = e.run(c.sql);
    EXPECT_EQ(r.messages_text(), std::to_string(c.number) + ": " + c.text) << c.sql;
    EXPECT_EQ(r.messages[0].severity, 16) << c.sql;
  }
}

// SET DATEFORMAT dmy reads a dashed year-first text as year-day-month for datetime, as SQL
// Server does; the unseparated form is read the same under every format.
TEST(EngineExpressions, DateFormatGovernsAmbiguousDateTexts) {
  Engine e;
  e.run("SET DATEFORMAT dmy");
  EXPECT_EQ(e.run("SELECT CAST('2024-02-01' AS datetime)").set_text(), "2024-01-02 00:00:00.0000000");
  EXPECT_EQ(e.run("SELECT CAST('2024-02-01' AS date)").set_text(), "2024-02-01");
  EXPECT_EQ(e.run("SELECT CAST('20240201 13:14:15' AS datetime)").set_text(), "2024-02-01 13:14:15.0000000");
  EXPECT_EQ(e.run("SELECT CAST('01.02.2024' AS datetime)").set_text(), "2024-02-01 00:00:00.0000000");
  e.run("SET DATEFORMAT mdy");
  EXPECT_EQ(e.run("SELECT CAST('2024-02-01' AS datetime)").set_text(), "2024-02-01 00:00:00.0000000");
  EXPECT_EQ(e.run("SELECT CAST('01.02.2024' AS datetime)").set_text(), "2024-01-02 00:00:00.0000000");
}

}  // namespace
