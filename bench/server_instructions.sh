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

ERPSIM_UNDER="valgrind --tool=callgrind --instr-atstart=no --callgrind-out-file=$bench_work/server.%p" start_erpsim
install_quelvo "$bench_work/q"
{
  bench_rows_sql "$ROWS"
  echo "go"
} >"$bench_work/setup.sql"
run_script "$bench_work/setup.sql"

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
