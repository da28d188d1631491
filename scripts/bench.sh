#!/usr/bin/env bash
# Builds and runs the benchmarks (never part of the tests). Arguments go to each benchmark binary.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
BUILD_TYPE=${BUILD_TYPE:-Release} scripts/build.sh
"$BUILD_DIR/bench/quelvo_bench" "$@"
"$BUILD_DIR/bench/erpsim_bench" "$@"
# The list export end to end against erpsim, beside FreeTDS's own tools.
BUILD_DIR=$BUILD_DIR bench/export.sh
# One order import end to end against erpsim.
BUILD_DIR=$BUILD_DIR bench/import.sh
