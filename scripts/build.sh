#!/usr/bin/env bash
# Configures and builds everything into build/ (or $BUILD_DIR); arguments name targets to
# build instead of all of them.
#
#   PRESET              a configure preset of CMakePresets.json (the build folder stays $BUILD_DIR)
#   BUILD_TYPE          Debug, Release, RelWithDebInfo, ...; unset, the folder keeps its own
#                       (RelWithDebInfo in a new one)
#   CMAKE_ARGS          more arguments for the configure step
#   WARNINGS_AS_ERRORS  ON as CI builds
#   CCACHE              1: compile through ccache (shared by every build folder on the machine)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}

configure=(-B "$BUILD_DIR" -DCMAKE_COMPILE_WARNING_AS_ERROR="${WARNINGS_AS_ERRORS:-OFF}")
if [ -n "${PRESET:-}" ]; then
  configure=(--preset "$PRESET" "${configure[@]}")
else
  configure=(-S . "${configure[@]}")
fi
[ -z "${BUILD_TYPE:-}" ] || configure+=(-DCMAKE_BUILD_TYPE="$BUILD_TYPE")
# Given every time, so that CCACHE switches a folder configured before in either direction.
launcher=""
[ "${CCACHE:-0}" = 0 ] || launcher=ccache
configure+=(-DCMAKE_C_COMPILER_LAUNCHER="$launcher" -DCMAKE_CXX_COMPILER_LAUNCHER="$launcher")
# shellcheck disable=SC2086 # CMAKE_ARGS holds several arguments
cmake "${configure[@]}" ${CMAKE_ARGS:-} >/dev/null

targets=()
for target in "$@"; do targets+=(--target "$target"); done
cmake --build "$BUILD_DIR" -j"$(nproc)" "${targets[@]}"
