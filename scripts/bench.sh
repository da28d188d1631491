#!/usr/bin/env bash
# Benchmarks quelvo against FreeTDS's own tools and prints one table: for each figure the
# median and range of alternating runs of quelvo and its peer, and the median of their
# run-by-run ratios. Never part of the tests.
#
#   scripts/bench.sh            installs what it needs, builds a Release build into
#                               build-bench/ (or $BUILD_DIR), runs the end-to-end benchmarks
#   scripts/bench.sh --micro    also runs the micro-benchmarks (Google Benchmark)
#
# ROUNDS sets the alternating rounds (default 9 for the export and the import, 21 for the
# slow link, 5 for the start-up), ROWS (1000000) the rows of the export.
set -euo pipefail
cd "$(dirname "$0")/.."
export BUILD_DIR=${BUILD_DIR:-build-bench}

# What building and the peers need (scripts/setup.sh), hyperfine for short processes and
# valgrind for counting instructions.
if ! command -v hyperfine >/dev/null || ! command -v valgrind >/dev/null || ! command -v freebcp >/dev/null ||
  ! [ -x /usr/bin/time ]; then
  scripts/setup.sh
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends hyperfine valgrind >/dev/null
fi

# What users run, without the tests, which the figures do not need.
BUILD_TYPE=Release CMAKE_ARGS="-DQUELVO_BUILD_TESTS=OFF ${CMAKE_ARGS:-}" scripts/build.sh

if [ "${1:-}" = "--micro" ]; then
  for b in "$BUILD_DIR/bench/quelvo_bench" "$BUILD_DIR/bench/erpsim_bench"; do
    [ -x "$b" ] && "$b"
  done
fi

export RESULTS
RESULTS=$(mktemp)
trap 'rm -f "$RESULTS"' EXIT
bench/export.sh
bench/server_instructions.sh
bench/requests.sh
bench/request.sh
bench/import_memory.sh
bench/import_growth.sh
bench/slow_link.sh
bench/startup.sh

cpu=$(sed -n 's/^Model name:[[:space:]]*//p' <(lscpu) | head -1)
echo
echo "Machine: $cpu, $(nproc) cores, $(. /etc/os-release && echo "$PRETTY_NAME"), FreeTDS $(dpkg-query -W -f='${Version}' freetds-bin 2>/dev/null || echo '?'), $(date -u +%Y-%m-%d)"
echo
echo "| figure | runs | quelvo (or first named), median (min–max) | against | median (min–max) | ratio, median (min–max) | goal |"
echo "|---|---|---|---|---|---|---|"
cat "$RESULTS"
