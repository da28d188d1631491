#!/usr/bin/env bash
# One request, from process start to its last line, with the encryption SQL Server gives: a
# small export (the demo's country list) beside bsqldb running the same SELECT, and one
# order import beside bsqldb sending the very batches quelvo sent. Each with the login alone
# encrypted (what erpsim, as every SQL Server, gives a client that does not ask for more)
# and with the whole connection encrypted and the certificate verified. CPU (user + sys)
# and wall time of one run, the mean of RUNS runs, in ROUNDS alternating rounds; and the
# instructions of one run (callgrind), which move less than a tenth of what CPU time moves
# on a shared machine.
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/lib.sh
ROUNDS=${ROUNDS:-9}
RUNS=${RUNS:-20}

start_erpsim --demo --log "$bench_work/batches.log" --write-certificate "$bench_work/erpsim.pem"
order=tests/batches/existing_place_ordinary_lines.xml
install_quelvo "$bench_work/login"
line=$(LC_ALL=C.UTF-8 "$bench_work/login/quelvo" -action new-order -file "$order")
case "$line" in OK\;*) ;; *) echo "quelvo's import failed: $line" >&2; exit 1 ;; esac
python3 bench/bsqldb_script.py "$bench_work/batches.log" "$bench_work/import.sql"
echo "select * From hvw_Molvar_Countries_CisZemi Where [CasAktualizace]>'19700101 02:00:00'" >"$bench_work/export.sql"

v=$bench_work/values
mkdir -p "$v"
# Appends "<cpu ms>" and "<wall ms>" of the command to $v/$1.cpu and $v/$1.wall.
measure() {
  local name=$1
  shift
  short_times "$RUNS" "$@" | awk -v c="$v/$name.cpu" -v w="$v/$name.wall" \
    '{ printf "%.3f\n", $1 * 1000 >>c; printf "%.3f\n", $2 * 1000 >>w }'
}
bsqldb_run() { echo bsqldb -S erpsim -U quelvo -P quelvo -D ERP -t ";" -q -i "$1"; }

for protection in login all; do
  if [ "$protection" = all ]; then
    encrypt_everything "$bench_work/all" "$bench_work/erpsim.pem"
    line=$(LC_ALL=C.UTF-8 "$bench_work/all/quelvo" -action molvarr-countries -t 0 | head -1)
    case "$line" in 1\;*) ;; *) echo "quelvo's encrypted export failed: $line" >&2; exit 1 ;; esac
  fi
  LC_ALL=C.UTF-8 instructions "$bench_work/$protection/quelvo" -action molvarr-countries -t 0 >"$v/q_export_$protection.ins"
  instructions $(bsqldb_run "$bench_work/export.sql") >"$v/b_export_$protection.ins"
  LC_ALL=C.UTF-8 instructions "$bench_work/$protection/quelvo" -action new-order -file "$order" >"$v/q_import_$protection.ins"
  instructions $(bsqldb_run "$bench_work/import.sql") >"$v/b_import_$protection.ins"
  for ((round = 1; round <= ROUNDS; round++)); do
    LC_ALL=C.UTF-8 measure "q_export_$protection" "$bench_work/$protection/quelvo" -action molvarr-countries -t 0
    measure "b_export_$protection" $(bsqldb_run "$bench_work/export.sql")
    LC_ALL=C.UTF-8 measure "q_import_$protection" "$bench_work/$protection/quelvo" -action new-order -file "$order"
    measure "b_import_$protection" $(bsqldb_run "$bench_work/import.sql")
    echo "$protection: round $round of $ROUNDS done" >&2
  done
done

for protection in login all; do
  what=$([ "$protection" = login ] && echo "login encrypted" || echo "all encrypted, certificate verified")
  table_row "small export, $what, instructions" M "$v/q_export_$protection.ins" "bsqldb, same SELECT" \
    "$v/b_export_$protection.ins" "-"
  table_row "one import, $what, instructions" M "$v/q_import_$protection.ins" "bsqldb, same batches" \
    "$v/b_import_$protection.ins" "-"
  for figure in cpu wall; do
    unit=$([ "$figure" = cpu ] && echo "CPU" || echo "wall time")
    table_row "small export, $what, $unit" ms "$v/q_export_$protection.$figure" "bsqldb, same SELECT" \
      "$v/b_export_$protection.$figure" "ratio<=1.0"
    table_row "one import, $what, $unit" ms "$v/q_import_$protection.$figure" "bsqldb, same batches" \
      "$v/b_import_$protection.$figure" "ratio<=1.0"
  done
done
