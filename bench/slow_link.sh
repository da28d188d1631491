#!/usr/bin/env bash
# Quelvo over a slow link: a relay (bench/delay_relay.cpp) between the client and erpsim
# --demo delays every byte by DELAY_MS (10) each way, so that each request/response exchange
# costs a network round trip, as on a LAN or WAN. Wall time from process start to exit, in
# ROUNDS alternating pairs:
# - a small export (molvarr-countries -t 0) beside bsqldb running the same SELECT;
# - one import beside bsqldb sending the statements that quelvo sends, each as a batch of its
#   own, as a plain client sends them and as quelvo sent them before they were joined: the
#   text size (which FreeTDS's ODBC driver sent by itself), the session options, the
#   side-table statement, the batch, the commit.
# Figures: the medians of the paired ratios, and the exchanges each run costs (counted by a
# relay: the runs of bytes from the client on its one connection). Each round runs against a
# fresh erpsim. Every login is encrypted, as every SQL Server encrypts it: its TLS 1.2
# handshake costs both clients two exchanges.
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/lib.sh
ROUNDS=${ROUNDS:-21}
DELAY_MS=${DELAY_MS:-10}

relay_pid=""
stop_relay() {
  if [ -n "$relay_pid" ]; then
    kill "$relay_pid" 2>/dev/null && wait "$relay_pid" 2>/dev/null
    relay_pid=""
  fi
  return 0
}
trap 'stop_relay; bench_cleanup' EXIT

# Starts a relay to erpsim that delays by $1 ms, and points both clients at it: quelvo by its
# settings file, the peer by FreeTDS's TDSPORT.
start_relay() {
  "$BUILD_DIR/bench/delay_relay" "$erpsim_port" "$1" >"$bench_work/relay.out" &
  relay_pid=$!
  local port=""
  for _ in $(seq 100); do
    port=$(sed -n 's/^listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$bench_work/relay.out")
    [ -n "$port" ] && break
    sleep 0.05
  done
  [ -n "$port" ] || { echo "the relay did not start" >&2; exit 1; }
  sed -i "s/^Server=.*\r$/Server=127.0.0.1,$port\r/" "$bench_work/q/Quelvo.ini"
  export TDSPORT=$port
}

# The exchanges one run of a command costs, through a relay of its own without delay.
exchanges() {
  start_relay 0
  "$@" >/dev/null 2>&1 || { echo "failed: $*" >&2; exit 1; }
  stop_relay
  sed -n 's/^requests //p' "$bench_work/relay.out"
}

# Wall time of one run in milliseconds, by the shell's clock (microseconds).
wall_ms() {
  local start=$EPOCHREALTIME
  "$@" >/dev/null 2>"$bench_work/last.err" || { echo "failed: $*" >&2; cat "$bench_work/last.err" >&2; exit 1; }
  local end=$EPOCHREALTIME
  awk -v s="$start" -v e="$end" 'BEGIN { printf "%.3f\n", (e - s) * 1000 }'
}

start_erpsim --demo --log "$bench_work/batches.log"
install_quelvo "$bench_work/q"
order=tests/batches/existing_place_ordinary_lines.xml
echo "select * From hvw_Molvar_Countries_CisZemi Where [CasAktualizace]>'19700101 02:00:00'" >"$bench_work/export.sql"
q_export() { LC_ALL=C.UTF-8 "$bench_work/q/quelvo" -action molvarr-countries -t 0; }
q_import() {
  local line
  line=$(LC_ALL=C.UTF-8 "$bench_work/q/quelvo" -action new-order -file "$order")
  case "$line" in OK\;*) ;; *) echo "quelvo's import failed: $line" >&2; return 1 ;; esac
}
b_export() { bsqldb -S erpsim -U quelvo -P quelvo -D ERP -t ";" -q -i "$bench_work/export.sql"; }
b_import() { bsqldb -S erpsim -U quelvo -P quelvo -D ERP -i "$bench_work/import.sql"; }

# One import straight to erpsim gives the statements quelvo sends; the peer sends the same,
# the text size, the session options and the side-table statement in batches of their own.
q_import
python3 bench/bsqldb_script.py --options-apart "$bench_work/batches.log" "$bench_work/import.sql"

v=$bench_work/values
mkdir -p "$v"
exchanges q_export >"$v/q_export.trips"
exchanges b_export >"$v/b_export.trips"
exchanges q_import >"$v/q_import.trips"
exchanges b_import >"$v/b_import.trips"
echo "exchanges: export quelvo $(cat "$v/q_export.trips"), bsqldb $(cat "$v/b_export.trips");" \
  "import quelvo $(cat "$v/q_import.trips"), bsqldb $(cat "$v/b_import.trips")" >&2

# Each round against a fresh erpsim: one that has imported many orders answers more slowly.
for ((round = 1; round <= ROUNDS; round++)); do
  stop_erpsim
  start_erpsim --demo
  install_quelvo "$bench_work/q"
  start_relay "$DELAY_MS"
  wall_ms q_export >>"$v/q_export.ms"
  wall_ms b_export >>"$v/b_export.ms"
  wall_ms q_import >>"$v/q_import.ms"
  wall_ms b_import >>"$v/b_import.ms"
  stop_relay
done

table_row "export over a ${DELAY_MS} ms link" exchanges "$v/q_export.trips" "bsqldb, same SELECT" "$v/b_export.trips" "quelvo<=5"
table_row "export over a ${DELAY_MS} ms link, wall time" ms "$v/q_export.ms" "bsqldb, same SELECT" "$v/b_export.ms" "ratio<=1.0"
table_row "one import over a ${DELAY_MS} ms link" exchanges "$v/q_import.trips" "bsqldb, a batch per statement as before" "$v/b_import.trips" "quelvo<=7"
table_row "one import over a ${DELAY_MS} ms link, wall time" ms "$v/q_import.ms" "bsqldb, a batch per statement as before" "$v/b_import.ms" "ratio<=0.8"
