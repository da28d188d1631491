#!/usr/bin/env bash
# The list export of ROWS rows (ten columns of mixed kinds) served by erpsim: quelvo beside
# FreeTDS's own tools, freebcp (queryout, ";" separated) and bsqldb, and beside the leanest
# naive client of the same driver (bench/lean_export_client.cpp), in ROUNDS alternating runs
# after one run of each whose rows are counted. Figures: client CPU (user + sys) and peak
# memory of each process, erpsim's CPU while it streams to quelvo, and quelvo's peak memory
# for 10,000 rows, to show that it does not grow with the row count. Then quelvo beside
# freebcp again with the whole connection encrypted and the certificate verified (the
# rounds before have the login alone encrypted, as every SQL Server gives it).
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/lib.sh
ROWS=${ROWS:-1000000}
# Nine: on a shared 2-core machine five rounds gave ratios against freebcp from 0.44 to 0.53
# for the same binaries.
ROUNDS=${ROUNDS:-9}
SMALL=10000

start_erpsim --write-certificate "$bench_work/erpsim.pem"
install_quelvo "$bench_work/q"
# The currency list shows all ROWS rows, the country list the first SMALL.
{
  bench_rows_sql "$ROWS"
  echo "go"
  echo "DROP VIEW hvw_Molvar_Countries_CisZemi"
  echo "go"
  echo "CREATE VIEW hvw_Molvar_Countries_CisZemi AS SELECT * FROM BenchRows WHERE ID <= $SMALL"
  echo "go"
} >"$bench_work/setup.sql"
run_script "$bench_work/setup.sql"

query="select * from hvw_Molvar_Currencies_CisMeny"
echo "$query" >"$bench_work/query.sql"
run_quelvo() { LC_ALL=C.UTF-8 timed_run "$bench_work/q/quelvo" -action molvarr-currencies; }
run_freebcp() {
  timed_run freebcp "$query" queryout "$bench_work/freebcp.txt" -c -t";" -S erpsim -U quelvo -P quelvo -D ERP
}
run_bsqldb() { timed_run bsqldb -S erpsim -U quelvo -P quelvo -D ERP -t ";" -q -i "$bench_work/query.sql"; }
run_lean() {
  timed_run "$BUILD_DIR/bench/lean_export_client" \
    "DRIVER=FreeTDS;SERVER=127.0.0.1;PORT=$erpsim_port;DATABASE=ERP;UID=quelvo;PWD=quelvo;TDS_Version=7.4" "$query"
}

# Every data line holds a ";" (ten columns); bsqldb's blank line before the rows does not.
data_lines() { grep -c ';' "$1" || true; }
run_quelvo >/dev/null
q_rows=$(data_lines "$bench_work/last.out")
run_freebcp >/dev/null
f_rows=$(data_lines "$bench_work/freebcp.txt")
run_bsqldb >/dev/null
b_rows=$(data_lines "$bench_work/last.out")
run_lean >/dev/null
l_rows=$(data_lines "$bench_work/last.out")
echo "rows written: quelvo $q_rows, freebcp $f_rows, bsqldb $b_rows, lean client $l_rows (expected $ROWS)" >&2
if [ "$q_rows" != "$ROWS" ] || [ "$f_rows" != "$ROWS" ] || [ "$b_rows" != "$ROWS" ] || [ "$l_rows" != "$ROWS" ]; then
  echo "row counts differ: nothing is timed" >&2
  exit 1
fi

v=$bench_work/values
mkdir -p "$v"
for ((round = 1; round <= ROUNDS; round++)); do
  before=$(process_cpu "$erpsim_pid")
  read -r cpu kb < <(run_quelvo)
  after=$(process_cpu "$erpsim_pid")
  echo "$cpu" >>"$v/q.cpu"
  awk -v k="$kb" 'BEGIN { printf "%.2f\n", k / 1024 }' >>"$v/q.mb"
  awk -v a="$after" -v b="$before" 'BEGIN { printf "%.2f\n", a - b }' >>"$v/server.cpu"
  read -r cpu kb < <(run_freebcp)
  echo "$cpu" >>"$v/f.cpu"
  awk -v k="$kb" 'BEGIN { printf "%.2f\n", k / 1024 }' >>"$v/f.mb"
  read -r cpu kb < <(run_bsqldb)
  echo "$cpu" >>"$v/b.cpu"
  read -r cpu kb < <(run_lean)
  echo "$cpu" >>"$v/l.cpu"
  read -r cpu kb < <(LC_ALL=C.UTF-8 timed_run "$bench_work/q/quelvo" -action molvarr-countries)
  awk -v k="$kb" 'BEGIN { printf "%.2f\n", k / 1024 }' >>"$v/q_small.mb"
  echo "round $round of $ROUNDS done" >&2
done

encrypt_everything "$bench_work/all" "$bench_work/erpsim.pem"
for ((round = 1; round <= ROUNDS; round++)); do
  read -r cpu kb < <(LC_ALL=C.UTF-8 timed_run "$bench_work/all/quelvo" -action molvarr-currencies)
  echo "$cpu" >>"$v/q_all.cpu"
  [ "$(data_lines "$bench_work/last.out")" = "$ROWS" ] || { echo "the encrypted export lost rows" >&2; exit 1; }
  read -r cpu kb < <(run_freebcp)
  echo "$cpu" >>"$v/f_all.cpu"
  echo "encrypted round $round of $ROUNDS done" >&2
done

table_row "export $ROWS rows, client CPU" s "$v/q.cpu" freebcp "$v/f.cpu" "ratio<=0.35"
table_row "export $ROWS rows, client CPU" s "$v/q.cpu" bsqldb "$v/b.cpu" "ratio<=0.5"
table_row "export $ROWS rows, client CPU" s "$v/q.cpu" "lean client, same driver" "$v/l.cpu" "ratio<1"
table_row "export $ROWS rows, peak memory" MB "$v/q.mb" freebcp "$v/f.mb" "quelvo<=8"
table_row "export peak memory, $ROWS rows against $SMALL" MB "$v/q.mb" "quelvo, $SMALL rows" "$v/q_small.mb" "ratio<=1.1"
# The goal is held by instructions (bench/server_instructions.sh): CPU time moves too much here.
table_row "erpsim streaming $ROWS rows, server CPU" s "$v/server.cpu" "quelvo reading them" "$v/q.cpu" "-"
table_row "export $ROWS rows, all encrypted, certificate verified, client CPU" s "$v/q_all.cpu" \
  "freebcp, all encrypted alike" "$v/f_all.cpu" "ratio<=0.5"
