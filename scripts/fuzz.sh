#!/usr/bin/env bash
# Builds the libFuzzer harnesses (fuzz/: erpsim's input paths and Quelvo's order document) with clang, the address and undefined-behaviour
# sanitizers, and runs each for FUZZ_SECONDS (default 60) from its seed corpus. New inputs go
# to a scratch folder, never into the repository; an input that fails is kept as
# $BUILD_DIR/fuzz-failures/<harness>-crash-... (rerun it: <harness> <file>). Exit status 1 on
# a failure.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build-clang}
FUZZ_SECONDS=${FUZZ_SECONDS:-60}
scripts/setup.sh
CC=clang CXX=clang++ BUILD_DIR=$BUILD_DIR CMAKE_ARGS="-DQUELVO_FUZZ=ON -DQUELVO_SANITIZE=ON ${CMAKE_ARGS:-}" \
  scripts/build.sh tds_connection_fuzzer tsql_front_end_fuzzer tsql_engine_fuzzer order_document_fuzzer \
  server_answer_fuzzer

failures="$BUILD_DIR/fuzz-failures"
mkdir -p "$failures"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
status=0
for harness in tds_connection tsql_front_end tsql_engine order_document server_answer; do
  seeds=()
  [ -d "fuzz/corpus/$harness" ] && seeds+=("fuzz/corpus/$harness")
  # The import batches of the tests are T-SQL as Quelvo sends it.
  [ "$harness" = tsql_front_end ] && seeds+=(tests/batches)
  [ "$harness" = tsql_engine ] && seeds+=(fuzz/corpus/tsql_front_end)
  # The order documents of the tests.
  [ "$harness" = order_document ] && seeds+=(tests/batches)
  # The certificates of the tests.
  [ "$harness" = server_answer ] && seeds+=(tests/db/odbc/certificates)
  mkdir -p "$scratch/$harness"
  echo "== $harness: $FUZZ_SECONDS s"
  if ! "$BUILD_DIR/fuzz/${harness}_fuzzer" "$scratch/$harness" "${seeds[@]}" \
      -max_total_time="$FUZZ_SECONDS" -max_len=65536 -timeout=20 -rss_limit_mb=2048 \
      -artifact_prefix="$failures/$harness-" -print_final_stats=1 -close_fd_mask=2 \
      2>"$scratch/$harness.log"; then
    status=1
    tail -n 60 "$scratch/$harness.log"
  fi
  grep -E '^stat::number_of_executed_units|^stat::peak_rss_mb|^#[0-9]+ *DONE' "$scratch/$harness.log" || true
done
exit $status
