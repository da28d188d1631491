#!/usr/bin/env bash
# Configures and builds as scripts/build.sh does (same variables and arguments), with every
# attempt to make a symbolic link failing as it does for a Windows account without the right
# to make them, then checks that the build folder holds no link. CI builds its Release build
# this way.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
shim=$(mktemp -d)
trap 'rm -rf "$shim"' EXIT
cat >"$shim/no_symlinks.c" <<'C'
#include <errno.h>
int symlink(const char *target, const char *path) { (void)target; (void)path; errno = EPERM; return -1; }
int symlinkat(const char *target, int dir, const char *path) { (void)target; (void)dir; (void)path; errno = EPERM; return -1; }
C
cc -shared -fPIC -o "$shim/no_symlinks.so" "$shim/no_symlinks.c"
LD_PRELOAD="$shim/no_symlinks.so" BUILD_DIR=$BUILD_DIR scripts/build.sh "$@"
links=$(find "$BUILD_DIR" -type l)
if [ -n "$links" ]; then
  echo "build-without-symlinks: the build made symbolic links:" >&2
  echo "$links" >&2
  exit 1
fi
echo "build-without-symlinks: $BUILD_DIR configured and built without symbolic links"
