DECLARE @d datetime = '19000110', @m money = $1,234.5, @v varchar(40) = 'abcdefghijabcdefghijabcdefghijabcdefghij'
SELECT @d + 1.25, @d - CAST(1 AS decimal(5,1)), CAST(2.5 AS smalldatetime), CAST(@d AS float), €7, -$45.56
SELECT TRIM(LEADING '.,! ' FROM '  .#  test .'), LTRIM('000325400', '0'), RTRIM('ab..', '.')
SELECT FORMATMESSAGE('%-20s|%#x|%I64d|%*.*s', N'x', -11, CAST(5 AS bigint), 7, 3, N'abcde')
RAISERROR('u=%u o=%o', 10, 1, -5, -5)
SELECT CAST('$1,000.50' AS money), CONVERT(varchar(30), @m, 1), CONVERT(varchar(30), CAST(1234.5 AS float), 2)
SELECT 'a\
b', 0xab\
cd
BEGIN TRAN @v
ROLLBACK TRAN @v
CREATE TABLE #t (a int NULL, b real NULL)
CREATE NONCLUSTERED INDEX IX_t ON #t (a DESC, b) INCLUDE (b) WHERE a > 0 WITH (FILLFACTOR = 90)
UPDATE #t SET a = 1 FROM #t x WHERE x.a = 2
DELETE FROM #t FROM #t AS x WHERE x.a = 3
EXEC sp_executesql N'SELECT @a', N'@a int', @a = 5
DROP INDEX IX_t ON #t
