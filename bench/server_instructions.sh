#!/usr/bin/env bash
# erpsim's cost of serving the list export against quelvo's cost of reading it, in
# instructions (valgrind's callgrind), which a shared machine does not disturb: the figure CPU
# time gives in bench/export.sh moves by a tenth from run to run. The export's ROWS (1000000)
# rows of ten columns; erpsim runs under callgrind with counting switched on for the export
# alone, quelvo whole.
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/lib.sh
ROWS=${ROWS:-1000000}

valgrind --tool=callgrind --instr-atstart=no --callgrind-out-file="$bench_work/server.%p" \
  "$BUILD_DIR/erpsim" --port 0 >"$bench_work/erpsim.out" 2>"$bench_work/erpsim.err" &
erpsim_pid=$!
for _ in $(seq 300); do
  grep -q '^listening on' "$bench_work/erpsim.out" 2>/dev/null && break
  sleep 0.1
done
erpsim_port=$(sed -n 's/^listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$bench_work/erpsim.out" | head -1)
[ -n "$erpsim_port" ] || { echo "erpsim did not start under valgrind" >&2; cat "$bench_work/erpsim.err" >&2; exit 1; }
export TDSHOST=127.0.0.1 TDSPORT=$erpsim_port TDSVER=7.4
install_quelvo "$bench_work/q"
{
  echo "CREATE TABLE BenchRows (ID bigint NOT NULL, Kod nvarchar(20) NOT NULL, Nazev nvarchar(100) NULL,
    Popis varchar(100) NULL, Mnozstvi int NULL, Cena numeric(19,6) NULL, Vaha float NULL,
    Aktivni bit NOT NULL, Zmena datetime NOT NULL, Mala smallint NULL)"
  echo "INSERT INTO BenchRows VALUES (1, N'K0001', N'Žluťoučký kůň; první', 'plain text', 42, 1234.5, 0.125, 1,
    '20240131 14:05:09', 7)"
  for ((i = 0; (1 << i) < ROWS; i++)); do
    echo "INSERT INTO BenchRows SELECT ID + $((1 << i)), Kod, Nazev, Popis, Mnozstvi + $i, Cena + $i, Vaha * 2,
      1 - Aktivni, Zmena, Mala FROM BenchRows WHERE ID + $((1 << i)) <= $ROWS"
  done
  echo "DROP VIEW hvw_Molvar_Currencies_CisMeny"
  echo "go"
  echo "CREATE VIEW hvw_Molvar_Currencies_CisMeny AS SELECT * FROM BenchRows"
  echo "go"
} >"$bench_work/setup.sql"
bsqldb -S erpsim -U quelvo -P quelvo -D ERP -i "$bench_work/setup.sql" >"$bench_work/setup.out" 2>&1 ||
  { echo "preparing the rows failed:" >&2; cat "$bench_work/setup.out" >&2; exit 1; }

# The total of a callgrind profile, in billions.
billions() { sed -n 's/^summary: *//p' "$1" | awk '{ printf "%.3f\n", $1 / 1e9 }'; }

callgrind_control -i on "$erpsim_pid" >/dev/null 2>&1
LC_ALL=C.UTF-8 valgrind --tool=callgrind --callgrind-out-file="$bench_work/client.out" \
  "$bench_work/q/quelvo" -action molvarr-currencies >"$bench_work/rows.txt" 2>"$bench_work/client.err"
callgrind_control -d "$erpsim_pid" >/dev/null 2>&1
rows=$(grep -c ';' "$bench_work/rows.txt" || true)
[ "$rows" = "$ROWS" ] || { echo "quelvo wrote $rows rows of $ROWS: nothing is counted" >&2; exit 1; }
billions "$bench_work"/server.*.1 >"$bench_work/server.g"
billions "$bench_work/client.out" >"$bench_work/client.g"
table_row "erpsim serving $ROWS rows, server instructions" G "$bench_work/server.g" "quelvo reading them" \
  "$bench_work/client.g" "ratio<=0.6"
