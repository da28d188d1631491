#!/usr/bin/env bash
# erpsim's cost of one import as the ERP grows, in instructions (valgrind's callgrind), which a
# shared machine does not disturb: an order of LINES (100) lines imported by quelvo into the
# demo data, against the same import after ORDERS (10000) orders of LINES lines are in the ERP
# (written by one batch as imports leave them: a header in series 100, its extension row, its
# lines). erpsim runs under callgrind with counting switched on for each import alone; ROUNDS
# (3) imports before and after.
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/lib.sh
ORDERS=${ORDERS:-10000}
LINES=${LINES:-100}
ROUNDS=${ROUNDS:-3}

ERPSIM_UNDER="valgrind --tool=callgrind --instr-atstart=no --callgrind-out-file=$bench_work/server.%p" start_erpsim --demo
install_quelvo "$bench_work/q"

# The order: the demo's ordinary lines, LINES of them.
order=$bench_work/order.xml
{
  sed -n '1,/<polozky>/p' tests/erpsim/batches/existing_place_ordinary_lines.xml
  for ((i = 0; i < LINES; i++)); do
    printf '    <polozka><sklad>001</sklad><karta>%d</karta><mnozstvi>%d</mnozstvi><cena>10.5</cena><rabat>0</rabat><ovlivnujeMC>0</ovlivnujeMC></polozka>\n' \
      $((i % 2 ? 4 : 1)) $((i % 7 + 1))
  done
  sed -n '/<\/polozky>/,$p' tests/erpsim/batches/existing_place_ordinary_lines.xml
} >"$order"

# erpsim's instructions of one import, in millions; the import must succeed. A dump's "totals"
# are the import's (the counters start again after each dump); its "summary" line is unreliable
# for a server whose threads come and go.
import_instructions() {
  callgrind_control -i on "$erpsim_pid" >/dev/null 2>&1
  local line
  line=$(LC_ALL=C.UTF-8 "$bench_work/q/quelvo" -action new-order -file "$order")
  callgrind_control -d "$erpsim_pid" >/dev/null 2>&1
  callgrind_control -i off "$erpsim_pid" >/dev/null 2>&1
  case "$line" in OK\;*) ;; *) echo "the import failed: $line" >&2; exit 1 ;; esac
  local last
  last=$(ls -t "$bench_work"/server.* | head -1)
  sed -n 's/^totals: *//p' "$last" | awk '{ printf "%.1f\n", $1 / 1e6 }'
}

v=$bench_work/values
mkdir -p "$v"
for ((round = 1; round <= ROUNDS; round++)); do import_instructions >>"$v/first.m"; done

# The orders, each as an import leaves it; NOCOUNT spares the client a DONE per statement.
cat >"$bench_work/fill.sql" <<SQL
SET NOCOUNT ON
CREATE TABLE #Line (N int NOT NULL)
DECLARE @n int = 1, @order int = 1, @first int, @id int
WHILE @n <= $LINES BEGIN INSERT INTO #Line VALUES (@n) SET @n = @n + 1 END
SELECT @first = ISNULL(MAX(PoradoveCislo), 0) FROM TabDokladyZbozi WHERE RadaDokladu = N'100'
WHILE @order <= $ORDERS
BEGIN
  INSERT INTO TabDokladyZbozi (RadaDokladu, DruhPohybuZbo, PoradoveCislo, CisloZakazky, IDSklad, CisloOrg, MistoUrceni,
                               Mena, NavaznaObjednavka, StredNaklad, SumaKc, SumaVal)
    VALUES (N'100', 9, @first + @order, N'100/' + CONVERT(nvarchar, @first + @order), N'001', 100, 200, N'CZK',
            N'BENCH-' + CONVERT(nvarchar, @order), N'001', 1000, 1000)
  SET @id = SCOPE_IDENTITY()
  INSERT INTO TabDokladyZbozi_EXT (ID, _ModelNo, _GTIN) VALUES (@id, N'Křeslo RELAX', N'08591234560016')
  INSERT INTO TabPohybyZbozi (IDDoklad, DruhPohybuZbo, IDZboSklad, CisloOrg, Mena, Mnozstvi, JCbezDaniKC, JCbezDaniVal,
                              NastaveniSlev, CCbezDaniKc, CCbezDaniVal)
    SELECT @id, 9, CASE WHEN N % 2 = 0 THEN 4 ELSE 1 END, 200, N'CZK', N % 7 + 1, 10.5, 10.5, 4689, 10.5 * (N % 7 + 1),
           10.5 * (N % 7 + 1)
    FROM #Line
  SET @order = @order + 1
END
go
SQL
run_script "$bench_work/fill.sql"
echo "the ERP holds $ORDERS more orders of $LINES lines" >&2

for ((round = 1; round <= ROUNDS; round++)); do import_instructions >>"$v/grown.m"; done
table_row "one import of $LINES lines after $ORDERS orders of $LINES lines, erpsim instructions" M "$v/grown.m" \
  "the same import into the demo data" "$v/first.m" "ratio<=1.2"
