#!/usr/bin/env bash
# quelvo.exe for 64-bit Windows, cross-built with mingw-w64 (preset windows-mingw) and tested
# under Wine: the tests of the Windows build (unit tests, its imports), then the zip an
# operator gets (quelvo-<version>-win64.zip), checked and unpacked into a fresh folder, where
# the end-to-end cases run against erpsim beside the Linux build with the zip's sample
# Quelvo.ini edited for each (tests/windows/wine_end_to_end.py). Installs what it needs on a
# fresh Debian 12 machine; the Linux build (erpsim, quelvo) comes from scripts/build.sh when
# missing.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
WINDOWS_BUILD_DIR=${WINDOWS_BUILD_DIR:-build-windows}

scripts/setup.sh windows
[ -x "$BUILD_DIR/quelvo" ] && [ -x "$BUILD_DIR/erpsim" ] || BUILD_DIR=$BUILD_DIR scripts/build.sh

gtest=$PWD/$WINDOWS_BUILD_DIR/googletest
# GoogleTest for mingw-w64, built once from Debian's sources.
if [ ! -f "$gtest/lib/libgtest_main.a" ]; then
  cmake -S /usr/src/googletest -B "$WINDOWS_BUILD_DIR/googletest-build" --toolchain "$PWD/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DBUILD_GMOCK=OFF -DCMAKE_INSTALL_PREFIX="$gtest" >/dev/null
  cmake --build "$WINDOWS_BUILD_DIR/googletest-build" -j"$(nproc)" >/dev/null
  cmake --install "$WINDOWS_BUILD_DIR/googletest-build" >/dev/null
fi

# The README's build, plus where the tests find GoogleTest.
PRESET=windows-mingw BUILD_DIR=$WINDOWS_BUILD_DIR CMAKE_ARGS="-DCMAKE_PREFIX_PATH=$gtest ${CMAKE_ARGS:-}" scripts/build.sh

# A Wine prefix of our own, without a display, Mono or Gecko; one Wine server for all runs.
export WINEPREFIX=$PWD/$WINDOWS_BUILD_DIR/wine-prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" DISPLAY=
unset TDSVER TDSPORT TDSHOST TDSDUMP
mkdir -p "$WINEPREFIX"
wineserver -p >/dev/null 2>&1
unpacked=$(mktemp -d)
trap 'wineserver -k 2>/dev/null || true; rm -rf "$unpacked"' EXIT
wineboot -i >/dev/null 2>&1

# cs_CZ.UTF-8 makes Wine's ANSI code page windows-1250, as on a Czech Windows.
(cd "$WINDOWS_BUILD_DIR" && LANG=cs_CZ.UTF-8 LC_ALL=cs_CZ.UTF-8 ctest --output-on-failure -j"$(nproc)")

zip=$(cd "$WINDOWS_BUILD_DIR" && cpack -G ZIP | sed -n 's/^CPack: - package: \(.*\) generated\.$/\1/p')
version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$WINDOWS_BUILD_DIR/CPackConfig.cmake")
folder=$(python3 tests/windows/zip_contents.py "$zip" "$version" "$unpacked")
echo "$(basename "$zip"): checked, unpacked into $folder"
python3 tests/windows/wine_end_to_end.py "$folder" "$BUILD_DIR/quelvo" "$BUILD_DIR/erpsim" tests
