#!/usr/bin/env bash
# Runs the benchmarks under bench/ (never part of the tests).
set -euo pipefail
cd "$(dirname "$0")/.."
bench/export.sh "$@"
