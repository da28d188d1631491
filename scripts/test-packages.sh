#!/usr/bin/env bash
# The Debian packages as an administrator gets them. Makes them (cpack in $BUILD_DIR, default
# build-release, built first when needed), checks both with lintian (each remark that stays
# is overridden in the package with its reason, so that any other fails), then, for each way
# a machine may stand (FreeTDS registered with unixODBC; not registered; tdsodbc told not to
# register it), installs them with apt-get, exports a view from a run folder against erpsim
# as the order system would, purges them and checks that the driver list is as before.
#
# Installing changes the machine's ODBC registration, which other builds' tests use: the
# round trips run in a throw-away copy of the machine (scripts/throwaway-root.sh). Where the
# machine does not allow that, --in-place runs them on the machine itself, for a machine of
# its own such as CI's (--in-place-if-needed: only there).
set -euo pipefail
cd "$(dirname "$0")/.."

# The round trip of one case, in the root it runs in: $1 the case, $2 and $3 the packages.
round_trip() {
  local case=$1 quelvo_deb=$2 erpsim_deb=$3
  export DEBIAN_FRONTEND=noninteractive
  local work
  work=$(mktemp -d)
  echo "== $case"
  if [ "$case" != registered ]; then
    while odbcinst -q -d 2>/dev/null | grep -qx '\[FreeTDS\]'; do odbcinst -u -d -n FreeTDS >/dev/null; done
  fi
  if [ "$case" = declined ]; then
    echo "tdsodbc freetds/addtoodbc boolean false" | debconf-set-selections
  fi
  cp /etc/odbcinst.ini "$work/before.ini"

  apt-get install -y -qq --no-install-recommends "$quelvo_deb" "$erpsim_deb" >"$work/install.log" 2>&1 ||
    { cat "$work/install.log"; return 1; }
  if [ "$case" = declined ]; then
    grep -q "freetds/addtoodbc" "$work/install.log" || { echo "FAIL no word of the driver left unregistered"; return 1; }
    cmp -s /etc/odbcinst.ini "$work/before.ini" || { echo "FAIL the driver list changed against tdsodbc's answer"; return 1; }
  else
    odbcinst -q -d | grep -qx '\[FreeTDS\]' || { echo "FAIL FreeTDS not registered"; return 1; }
    # Installing the same version again (prerm upgrade, postinst configure) changes nothing.
    cp /etc/odbcinst.ini "$work/installed.ini"
    apt-get install -y -qq --reinstall "$quelvo_deb" >/dev/null 2>&1
    cmp -s /etc/odbcinst.ini "$work/installed.ini" || { echo "FAIL a reinstall changed the driver list"; return 1; }

    # The order system's way: quelvo copied into a folder with Quelvo.ini beside it, the
    # package's example filled in; then the package's example order imported.
    /usr/bin/erpsim --port 0 --demo >"$work/erpsim.out" 2>&1 &
    local erpsim_pid=$! port=""
    for _ in $(seq 100); do
      port=$(sed -n 's/^listening on 127\.0\.0\.1:\([0-9]*\)\r\{0,1\}$/\1/p' "$work/erpsim.out")
      [ -n "$port" ] && break
      sleep 0.1
    done
    mkdir "$work/run"
    cp /usr/bin/quelvo "$work/run/"
    sed -e "s/^Server=\r\$/Server=127.0.0.1,$port\r/" -e 's/^Databaze=\r$/Databaze=ERP\r/' \
      -e 's/^Login=\r$/Login=quelvo\r/' -e 's/^Password=\r$/Password=quelvo\r/' \
      -e 's/^RadaTPV=\r$/RadaTPV=TPV\r/' -e 's/^MJEvidence=\r$/MJEvidence=ks\r/' \
      -e 's/^Sklad=\r$/Sklad=001\r/' -e 's/^RadaDok=\r$/RadaDok=100\r/' \
      /usr/share/doc/quelvo/examples/Quelvo.ini >"$work/run/Quelvo.ini"
    LC_ALL=C.UTF-8 "$work/run/quelvo" -action molvarr-currencies >"$work/export.txt"
    LC_ALL=C.UTF-8 "$work/run/quelvo" -action new-order -file /usr/share/doc/quelvo/examples/order.xml \
      >"$work/import.txt"
    kill "$erpsim_pid"
    wait "$erpsim_pid" 2>/dev/null || true
    if ! head -1 "$work/export.txt" | grep -qx $'1;CZK;Česká koruna;Kč;1;1;1;2;;1425276000\r'; then
      echo "FAIL the export from the run folder wrote:"
      cat "$work/export.txt"
      return 1
    fi
    echo "ok   export from a run folder: $(wc -l <"$work/export.txt") lines"
    if ! grep -q '^OK;' "$work/import.txt"; then
      echo "FAIL the example order wrote:"
      cat "$work/import.txt"
      return 1
    fi
    echo "ok   the example order imported: $(tr -d '\r' <"$work/import.txt")"
  fi

  apt-get purge -y -qq quelvo quelvo-erpsim >/dev/null 2>&1
  if ! cmp -s /etc/odbcinst.ini "$work/before.ini"; then
    echo "FAIL the purge left the driver list changed:"
    diff "$work/before.ini" /etc/odbcinst.ini || true
    return 1
  fi
  for left in /usr/bin/quelvo /usr/share/doc/quelvo /var/lib/quelvo; do
    [ ! -e "$left" ] || { echo "FAIL the purge left $left"; return 1; }
  done
  echo "ok   install, purge: the driver list is as before"
  rm -rf "$work"
}

if [ "${1:-}" = --round-trip ]; then
  shift
  round_trip "$@"
  exit
fi
case "${1:-}" in
  "") in_place=no ;;
  --in-place) in_place=yes ;;
  --in-place-if-needed) scripts/throwaway-root.sh true 2>/dev/null && in_place=no || in_place=yes ;;
  *) echo "usage: scripts/test-packages.sh [--in-place | --in-place-if-needed]" >&2; exit 2 ;;
esac

scripts/setup.sh packaging
BUILD_DIR=${BUILD_DIR:-build-release}
if [ ! -f "$BUILD_DIR/CMakeCache.txt" ]; then
  export BUILD_TYPE=${BUILD_TYPE:-Release} CMAKE_ARGS="-DQUELVO_BUILD_TESTS=OFF -DQUELVO_BUILD_BENCH=OFF ${CMAKE_ARGS:-}"
fi
BUILD_DIR=$BUILD_DIR scripts/build.sh >/dev/null
packages=$(cd "$BUILD_DIR" && cpack -G DEB | sed -n 's/^CPack: - package: \(.*\) generated\.$/\1/p')
quelvo_deb=$(grep '/quelvo_[^/]*\.deb$' <<<"$packages")
erpsim_deb=$(grep '/quelvo-erpsim_[^/]*\.deb$' <<<"$packages")
for deb in "$quelvo_deb" "$erpsim_deb"; do
  dpkg-deb --field "$deb" Package Version Depends
done

# A new version needs its entry in the changelog, which lintian cannot tell.
version=$(dpkg-deb --field "$quelvo_deb" Version)
latest=$(sed -n '1s/^quelvo (\([^)]*\)).*/\1/p' packaging/changelog)
if [ "$latest" != "$version" ]; then
  echo "FAIL packaging/changelog's latest entry is $latest, the packages' version $version" >&2
  exit 1
fi

echo "== lintian"
lintian --info --fail-on error,warning,info "$quelvo_deb" "$erpsim_deb" 2> >(grep -v 'root privileges' >&2)
echo "ok   lintian: no remark but the overridden ones"

if [ "$in_place" = no ] && ! scripts/throwaway-root.sh true; then
  echo "test-packages: --in-place runs the round trips on this machine itself" >&2
  exit 1
fi
for case in registered unregistered declined; do
  if [ "$in_place" = yes ]; then
    # On the machine itself: the registration is put back as it was after each case.
    cp /etc/odbcinst.ini /tmp/quelvo-odbcinst.ini
    echo "tdsodbc freetds/addtoodbc boolean true" | debconf-set-selections
    status=0
    round_trip "$case" "$quelvo_deb" "$erpsim_deb" || status=$?
    cp /tmp/quelvo-odbcinst.ini /etc/odbcinst.ini
    echo "tdsodbc freetds/addtoodbc boolean true" | debconf-set-selections
    [ "$status" -eq 0 ] || exit "$status"
  else
    scripts/throwaway-root.sh scripts/test-packages.sh --round-trip "$case" "$quelvo_deb" "$erpsim_deb"
  fi
done
echo "test-packages: all checks passed"
