#!/usr/bin/env bash
# The main job: quelvo run the way the order system runs it, from a folder of its own with
# Quelvo.ini beside it. Builds first when needed.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
[ -x "$BUILD_DIR/quelvo" ] || scripts/build.sh
export LC_ALL=${DEMO_LOCALE:-C.UTF-8}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$BUILD_DIR/quelvo" "$work/quelvo"

run() {
  echo "\$ quelvo $*"
  "$work/quelvo" "$@" | sed 's/\r$//'
  echo
}

echo "== Command line, validated before anything else"
run
run -t abc -action clients
run -action Clients -t 0
run -action new-order -file missing.xml
run -action new-order

echo "== Settings: Quelvo.ini beside the program"
run -action molvarr-currencies
printf '[Nastaveni]\r\nServer=127.0.0.1,1433\r\nDatabaze=ERP\r\nLogin=quelvo\r\nPassword=\r\n' >"$work/Quelvo.ini"
run -action molvarr-currencies

echo "== List export against erpsim --demo (the substitute ERP server)"
"$BUILD_DIR/erpsim" --port 0 --demo >"$work/erpsim.out" 2>"$work/erpsim.err" &
erpsim_pid=$!
trap 'kill "$erpsim_pid" 2>/dev/null; wait "$erpsim_pid" 2>/dev/null; rm -rf "$work"' EXIT
for _ in $(seq 100); do
  grep -q '^listening on' "$work/erpsim.out" 2>/dev/null && break
  sleep 0.1
done
port=$(sed -n 's/^listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$work/erpsim.out" | head -1)
printf '[Nastaveni]\r\nServer=127.0.0.1,%s\r\nDatabaze=ERP\r\nLogin=quelvo\r\nPassword=quelvo\r\nRadaTPV=001\r\nMJEvidence=ks\r\nSklad=001\r\nRadaDok=OZ1\r\n' \
  "$port" >"$work/Quelvo.ini"
run -action molvarr-currencies
run -action molvarr-countries -t 1700000000
run -action clients -t 0
run -action stock-cards -t 0
