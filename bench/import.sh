#!/usr/bin/env bash
# One order import against erpsim --demo, from process start to the result line: quelvo
# beside bsqldb sending the very batches quelvo sent (taken from erpsim's batch log). CPU
# (user + sys) of one run, the mean of RUNS runs, in ROUNDS alternating rounds, each against a
# fresh erpsim: one that has imported many orders answers more slowly.
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/lib.sh
# Nine, as for the export: one import is a few milliseconds, and five rounds of the same
# binaries gave ratios from 0.90 to 1.07 on a shared 2-core machine.
ROUNDS=${ROUNDS:-9}
RUNS=${RUNS:-20}

order=tests/batches/existing_place_ordinary_lines.xml
v=$bench_work/values
mkdir -p "$v"
for ((round = 1; round <= ROUNDS; round++)); do
  start_erpsim --demo --log "$bench_work/batches.log"
  install_quelvo "$bench_work/q"
  if [ "$round" = 1 ]; then
    line=$(LC_ALL=C.UTF-8 "$bench_work/q/quelvo" -action new-order -file "$order")
    case "$line" in OK\;*) ;; *) echo "quelvo's import failed: $line" >&2; exit 1 ;; esac
    python3 bench/bsqldb_script.py "$bench_work/batches.log" "$bench_work/import.sql"
    bsqldb -S erpsim -U quelvo -P quelvo -D ERP -i "$bench_work/import.sql" >"$bench_work/bsqldb.out" 2>&1 ||
      { echo "bsqldb's import failed:" >&2; cat "$bench_work/bsqldb.out" >&2; exit 1; }
  fi
  LC_ALL=C.UTF-8 short_cpu "$RUNS" "$bench_work/q/quelvo" -action new-order -file "$order" |
    awk '{ printf "%.3f\n", $1 * 1000 }' >>"$v/q.cpu"
  short_cpu "$RUNS" bsqldb -S erpsim -U quelvo -P quelvo -D ERP -i "$bench_work/import.sql" |
    awk '{ printf "%.3f\n", $1 * 1000 }' >>"$v/b.cpu"
  stop_erpsim
  echo "round $round of $ROUNDS done" >&2
done
table_row "one import, process start to result line, CPU" ms "$v/q.cpu" "bsqldb, same batches" "$v/b.cpu" "ratio<=1.1"
