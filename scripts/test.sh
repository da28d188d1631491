#!/usr/bin/env bash
# Builds everything and runs all tests (unit, erpsim, integration against erpsim).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
scripts/build.sh
unset TDSVER TDSPORT TDSHOST TDSDUMP
cd "$BUILD_DIR"
ctest --output-on-failure -j"$(nproc)" "$@"
