#!/usr/bin/env bash
# An import's peak memory against the size of its batch, for each shape of document: orders of
# SMALL and of LARGE lines, ordinary lines or parts of a final product, written on one line
# (no blank between elements, as many generators write XML) or indented (a line for each
# element), each imported into a fresh erpsim --demo, ROUNDS times. Figure: how much more
# memory the large order takes than the small one, against how much longer its batch text is
# (erpsim's log gives the text the server received): memory that grows with the order grows
# with the batch text.
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/lib.sh
ROUNDS=${ROUNDS:-3}
SMALL=1000
LARGE=10000

# The size in bytes of the longest batch erpsim logged.
longest_batch() {
  sed -n 's/^-- batch .* bytes=\([0-9]*\) .*/\1/p' "$bench_work/batches.log" | sort -n | tail -1
}

v=$bench_work/values
mkdir -p "$v"
for kind in ordinary parts; do
  for layout in one-line indented; do
    shape="$kind-$layout"
    for lines in $SMALL $LARGE; do
      python3 bench/make_order.py "$lines" "$kind" "$layout" "$bench_work/order.xml"
      for ((round = 1; round <= ROUNDS; round++)); do
        rm -f "$bench_work/batches.log"
        start_erpsim --demo --log "$bench_work/batches.log"
        install_quelvo "$bench_work/q"
        read -r _ kb < <(LC_ALL=C.UTF-8 timed_run "$bench_work/q/quelvo" -action new-order -file "$bench_work/order.xml")
        grep -q '^OK;' "$bench_work/last.out" ||
          { echo "the import of $lines $shape lines failed: $(cat "$bench_work/last.out")" >&2; exit 1; }
        echo "$kb" >>"$v/peak_${shape}_$lines.kb"
        longest_batch >>"$v/batch_${shape}_$lines.bytes"
        stop_erpsim
      done
      echo "$lines $shape lines: peak $(sort -n "$v/peak_${shape}_$lines.kb" | head -1) KiB, batch $(head -1 "$v/batch_${shape}_$lines.bytes") bytes" >&2
    done
    paste "$v/peak_${shape}_$SMALL.kb" "$v/peak_${shape}_$LARGE.kb" | awk '{ printf "%.2f\n", ($2 - $1) / 1024 }' >"$v/memory_$shape.mb"
    paste "$v/batch_${shape}_$SMALL.bytes" "$v/batch_${shape}_$LARGE.bytes" |
      awk '{ printf "%.4f\n", ($2 - $1) / 1048576 }' >"$v/batch_$shape.mb"
    table_row "import peak memory, $LARGE lines against $SMALL, $kind, $layout" MB "$v/memory_$shape.mb" \
      "its batch text, grown alike" "$v/batch_$shape.mb" "ratio<=2.5"
  done
done
