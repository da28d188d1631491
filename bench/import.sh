#!/usr/bin/env bash
# Import benchmark: one new-order end to end, from process start to the result line, against
# erpsim --demo. RUNS imports of each order: a small order (two lines, existing delivery
# place), a final product from three parts (the modification reused after the first run) and
# a large order of LINES ordinary lines. Reports min / median / max wall time and the peak
# memory (GNU time) of quelvo.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
RUNS=${RUNS:-30}
LINES=${LINES:-200}
[ -x "$BUILD_DIR/quelvo" ] && [ -x "$BUILD_DIR/erpsim" ] || scripts/build.sh
unset TDSVER TDSPORT TDSHOST TDSDUMP

work=$(mktemp -d)
erpsim_pid=""
cleanup() {
  [ -n "$erpsim_pid" ] && kill "$erpsim_pid" 2>/dev/null && wait "$erpsim_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

"$BUILD_DIR/erpsim" --port 0 --demo >"$work/erpsim.out" 2>"$work/erpsim.err" &
erpsim_pid=$!
for _ in $(seq 100); do
  grep -q '^listening on' "$work/erpsim.out" 2>/dev/null && break
  sleep 0.1
done
port=$(sed -n 's/^listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$work/erpsim.out" | head -1)
[ -n "$port" ] || { echo "erpsim did not start" >&2; cat "$work/erpsim.err" >&2; exit 1; }

cp "$BUILD_DIR/quelvo" "$work/quelvo"
printf '[Nastaveni]\r\nServer=127.0.0.1,%s\r\nDatabaze=ERP\r\nLogin=quelvo\r\nPassword=quelvo\r\nRadaTPV=TPV\r\nMJEvidence=ks\r\nSklad=001\r\nRadaDok=100\r\n' \
  "$port" >"$work/Quelvo.ini"

cp tests/erpsim/batches/existing_place_ordinary_lines.xml "$work/small.xml"
cp tests/erpsim/batches/final_product_new.xml "$work/final.xml"
{
  sed -n '1,/<polozky>/p' tests/erpsim/batches/existing_place_ordinary_lines.xml
  for i in $(seq "$LINES"); do
    printf '    <polozka><sklad>001</sklad><karta>%d</karta><mnozstvi>%d</mnozstvi><cena>%d.5</cena><rabat>0,05</rabat><ovlivnujeMC>0</ovlivnujeMC></polozka>\n' \
      $((i % 2 == 0 ? 1 : 4)) $((i % 7 + 1)) $((100 + i))
  done
  printf '  </polozky>\n</objednavka>\n'
} >"$work/large.xml"

bench() {  # name, document
  local name=$1 doc=$2
  : >"$work/times"
  for _ in $(seq "$RUNS"); do
    local start end line
    start=$(date +%s%N)
    line=$(LC_ALL=C.UTF-8 "$work/quelvo" -action new-order -file "$doc")
    end=$(date +%s%N)
    case "$line" in OK\;*) ;; *) echo "$name: unexpected result: $line" >&2; exit 1 ;; esac
    echo $(((end - start) / 1000)) >>"$work/times"
  done
  LC_ALL=C.UTF-8 /usr/bin/time -v -o "$work/time.txt" "$work/quelvo" -action new-order -file "$doc" >/dev/null
  local rss
  rss=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$work/time.txt")
  sort -n "$work/times" | awk -v name="$name" -v rss="$rss" '
    { t[NR] = $1 }
    END { printf "%-22s runs %3d  min %7.1f ms  median %7.1f ms  max %7.1f ms  peak RSS %6d kB\n",
                 name, NR, t[1] / 1000, t[int((NR + 1) / 2)] / 1000, t[NR] / 1000, rss }'
}

echo "== new-order end to end against erpsim --demo (process start to result line)"
bench "two lines" "$work/small.xml"
bench "final product" "$work/final.xml"
bench "$LINES lines" "$work/large.xml"
