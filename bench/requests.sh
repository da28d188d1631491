#!/usr/bin/env bash
# One request, from process start to its last line, beside bsqldb with the same encryption:
# a small export (the demo's country list) beside bsqldb running the same SELECT, and one
# order import beside bsqldb sending the very batches quelvo sent (from erpsim's log). Each
# with the login alone encrypted (what erpsim, as every SQL Server, gives a client that does
# not ask for more) and with the whole connection encrypted and the certificate verified
# (Sifrovani=povinne with CertifikatCA; FreeTDS's encryption = require with ca file). CPU
# (user + sys) and wall time of one run, the mean of RUNS runs, in ROUNDS alternating rounds,
# each against a fresh erpsim (one that has imported many orders answers more slowly); and
# the instructions of one run (callgrind), which a shared machine does not disturb.
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/lib.sh
ROUNDS=${ROUNDS:-9}
RUNS=${RUNS:-20}

order=tests/batches/existing_place_ordinary_lines.xml
export_sql=$bench_work/export.sql
echo "select * From hvw_Molvar_Countries_CisZemi Where [CasAktualizace]>'19700101 02:00:00'" >"$export_sql"
quelvo_export() { echo "$bench_work/$1/quelvo" -action molvarr-countries -t 0; }
quelvo_import() { echo "$bench_work/$1/quelvo" -action new-order -file "$order"; }
bsqldb_run() { echo bsqldb -S erpsim -U quelvo -P quelvo -D ERP -t ";" -q -i "$1"; }

# A fresh erpsim, and quelvo and bsqldb set for `protection` ($1) against it.
serve() {
  rm -f "$bench_work/batches.log"
  start_erpsim --demo --log "$bench_work/batches.log" --write-certificate "$bench_work/erpsim.pem"
  if [ "$1" = all ]; then
    encrypt_everything "$bench_work/all" "$bench_work/erpsim.pem"
  else
    install_quelvo "$bench_work/login"
  fi
}

v=$bench_work/values
mkdir -p "$v"
# Appends the CPU and wall milliseconds of the command to $v/$1.cpu and $v/$1.wall.
measure() {
  local name=$1
  shift
  short_times "$RUNS" "$@" | awk -v c="$v/$name.cpu" -v w="$v/$name.wall" \
    '{ printf "%.3f\n", $1 * 1000 >>c; printf "%.3f\n", $2 * 1000 >>w }'
}

for protection in login all; do
  serve "$protection"
  LC_ALL=C.UTF-8 instructions $(quelvo_import "$protection") >"$v/q_import_$protection.ins"
  grep -q '^OK;' "$bench_work/last.out" || { echo "quelvo's import failed: $(cat "$bench_work/last.out")" >&2; exit 1; }
  python3 bench/bsqldb_script.py "$bench_work/batches.log" "$bench_work/import.sql"
  instructions $(bsqldb_run "$bench_work/import.sql") >"$v/b_import_$protection.ins"
  LC_ALL=C.UTF-8 instructions $(quelvo_export "$protection") >"$v/q_export_$protection.ins"
  grep -q '^1;CZ;' "$bench_work/last.out" || { echo "quelvo's export failed: $(cat "$bench_work/last.out")" >&2; exit 1; }
  instructions $(bsqldb_run "$export_sql") >"$v/b_export_$protection.ins"
  stop_erpsim
  for ((round = 1; round <= ROUNDS; round++)); do
    serve "$protection"
    LC_ALL=C.UTF-8 measure "q_export_$protection" $(quelvo_export "$protection")
    measure "b_export_$protection" $(bsqldb_run "$export_sql")
    LC_ALL=C.UTF-8 measure "q_import_$protection" $(quelvo_import "$protection")
    measure "b_import_$protection" $(bsqldb_run "$bench_work/import.sql")
    stop_erpsim
    echo "$protection: round $round of $ROUNDS done" >&2
  done
done

for protection in login all; do
  what=$([ "$protection" = login ] && echo "login encrypted" || echo "all encrypted, certificate verified")
  for figure in cpu wall; do
    unit=$([ "$figure" = cpu ] && echo "CPU" || echo "wall time")
    table_row "small export, $what, $unit" ms "$v/q_export_$protection.$figure" "bsqldb, same SELECT" \
      "$v/b_export_$protection.$figure" "ratio<=1.0"
    table_row "one import, $what, $unit" ms "$v/q_import_$protection.$figure" "bsqldb, same batches" \
      "$v/b_import_$protection.$figure" "ratio<=1.0"
  done
  table_row "small export, $what, instructions" M "$v/q_export_$protection.ins" "bsqldb, same SELECT" \
    "$v/b_export_$protection.ins" "-"
  table_row "one import, $what, instructions" M "$v/q_import_$protection.ins" "bsqldb, same batches" \
    "$v/b_import_$protection.ins" "-"
done
