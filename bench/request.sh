#!/usr/bin/env bash
# One request as the order system makes it, from process start to exit: quelvo's small export
# (the currency list, three rows) and its import of a one-line order, beside the floor of any
# client of the same driver (bench/minimal_select_client.c: it loads FreeTDS, logs in and runs
# one SELECT, the export's); the import also beside that client sending the import's own three
# batches (the session options with the side-table statement, the batch, the commit, from
# erpsim's log), which shows what of the import's cost is the work it sends. CPU (user + sys)
# of one run, the mean of RUNS runs, in ROUNDS alternating rounds, each against a fresh erpsim
# --demo (one that has imported many orders answers more slowly); and the instructions of one
# run (callgrind), which a shared machine does not disturb. Both ways a login goes: encrypted
# (erpsim's default, as SQL Server's with a certificate; FreeTDS asks for it, for quelvo and
# the minimal client alike) and in clear (--no-encryption).
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/lib.sh
ROUNDS=${ROUNDS:-9}
RUNS=${RUNS:-50}

# FreeTDS's library as its registration names it; a file named without a folder lies in the
# odbc folder beside unixODBC's libraries, where quelvo finds it too.
driver=$(odbcinst -q -d -n FreeTDS | sed -n 's/^Driver=//p')
if [ "${driver#/}" = "$driver" ]; then
  driver=$(dirname "$(ldconfig -p | sed -n 's/.*libodbcinst\.so\.2 .*=> //p' | head -1)")/odbc/$driver
fi
[ -f "$driver" ] || { echo "FreeTDS's driver library not found: $driver" >&2; exit 1; }

python3 bench/make_order.py 1 ordinary indented "$bench_work/order.xml"
select="select * from hvw_Molvar_Currencies_CisMeny"
client=("$BUILD_DIR/bench/minimal_select_client" "$driver")
connection_string() {
  echo "SERVER=127.0.0.1;PORT=$erpsim_port;DATABASE=ERP;UID=quelvo;PWD=quelvo;TDS_Version=7.4;ClientCharset=UTF-8"
}
quelvo_export=("$bench_work/q/quelvo" -action molvarr-currencies)
quelvo_import=("$bench_work/q/quelvo" -action new-order -file "$bench_work/order.xml")

# Milliseconds of CPU of one run of a command, the mean of RUNS runs.
cpu_ms() { short_cpu "$RUNS" "$@" | awk '{ printf "%.3f\n", $1 * 1000 }'; }

for encryption in login none; do
  v=$bench_work/values/$encryption
  mkdir -p "$v"
  options=(--demo --log "$bench_work/batches.log")
  [ "$encryption" = login ] || options+=(--no-encryption)
  for ((round = 1; round <= ROUNDS; round++)); do
    rm -f "$bench_work/batches.log"
    start_erpsim "${options[@]}"
    install_quelvo "$bench_work/q"
    if [ "$round" = 1 ]; then
      LC_ALL=C.UTF-8 instructions "${quelvo_import[@]}" >"$v/q_import.minstr"
      grep -q '^OK;' "$bench_work/last.out" || { echo "the import failed: $(cat "$bench_work/last.out")" >&2; exit 1; }
      python3 bench/bsqldb_script.py "$bench_work/batches.log" "$bench_work/import.sql"
      LC_ALL=C.UTF-8 instructions "${quelvo_export[@]}" >"$v/q_export.minstr"
      instructions "${client[@]}" "$(connection_string)" "$select" >"$v/client.minstr"
      [ "$(grep -c ';' "$bench_work/last.out")" = 3 ] || { echo "the minimal client did not read the three rows" >&2; exit 1; }
      instructions "${client[@]}" "$(connection_string)" "@$bench_work/import.sql" >"$v/client_import.minstr"
      grep -q '^0;' "$bench_work/last.out" || { echo "the minimal client's import failed" >&2; exit 1; }
    fi
    LC_ALL=C.UTF-8 cpu_ms "${quelvo_export[@]}" >>"$v/q_export.cpu"
    cpu_ms "${client[@]}" "$(connection_string)" "'$select'" >>"$v/client.cpu"
    LC_ALL=C.UTF-8 cpu_ms "${quelvo_import[@]}" >>"$v/q_import.cpu"
    cpu_ms "${client[@]}" "$(connection_string)" "@$bench_work/import.sql" >>"$v/client_import.cpu"
    stop_erpsim
    echo "$encryption: round $round of $ROUNDS done" >&2
  done
  floor="minimal client: load FreeTDS, log in, one SELECT"
  same="minimal client sending the same three batches"
  how=$([ "$encryption" = login ] && echo "login encrypted" || echo "no encryption")
  table_row "small export (three rows), $how, CPU" ms "$v/q_export.cpu" "$floor" "$v/client.cpu" "ratio<=1.1"
  table_row "one-line import, $how, CPU" ms "$v/q_import.cpu" "$floor" "$v/client.cpu" "ratio<=1.1"
  table_row "one-line import, $how, CPU" ms "$v/q_import.cpu" "$same" "$v/client_import.cpu" "-"
  table_row "small export (three rows), $how, instructions" M "$v/q_export.minstr" "$floor" "$v/client.minstr" "-"
  table_row "one-line import, $how, instructions" M "$v/q_import.minstr" "$floor" "$v/client.minstr" "-"
  table_row "one-line import, $how, instructions" M "$v/q_import.minstr" "$same" "$v/client_import.minstr" "-"
done
