#!/usr/bin/env bash
# Installs what building, testing, fuzzing and the demo need on a fresh Debian 12 machine;
# with `packaging`, also what checking the Debian packages needs, with `windows` what
# cross-building quelvo.exe and testing it under Wine needs.
#
# Looks first and changes nothing when everything is in place, so that the scripts that call
# it (test.sh, demo.sh, ...) need no root then; otherwise it needs root or sudo.
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive
groups="$*"

packages=(
  build-essential cmake pkg-config ccache
  clang libclang-rt-14-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libsqlite3-dev libexpat1-dev libssl-dev openssl
  unixodbc unixodbc-dev tdsodbc freetds-bin python3 python3-tds
  locales time
)
# Node and npm for the tests with Node's client libraries: Debian's, unless the machine has
# them already (another distribution of Node brings its own npm, which Debian's would clash with).
if ! command -v node >/dev/null 2>&1 || ! command -v npm >/dev/null 2>&1; then
  packages+=(nodejs npm)
fi
for group in "$@"; do
  case $group in
    packaging) packages+=(lintian) ;;
    # Wine's odbc32 loads the host's libodbc.so.2 at run time without depending on it:
    # unixodbc and tdsodbc above stay installed by name.
    windows) packages+=(g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev binutils-mingw-w64-x86-64
                        wine wine64 googletest) ;;
    *) echo "setup.sh: unknown group '$group' (packaging, windows)" >&2; exit 2 ;;
  esac
done
# Tests write output under a UTF-8 locale and under narrower single-byte ones.
locales=("cs_CZ.UTF-8 UTF-8" "cs_CZ ISO-8859-2" "en_US ISO-8859-1" "en_US.UTF-8 UTF-8")

as_root() {
  if [ "$(id -u)" -eq 0 ]; then
    "$@"
  elif command -v sudo >/dev/null; then
    sudo "$@"
  else
    echo "setup.sh: '$*' needs root: run scripts/setup.sh${groups:+ $groups} as root once" >&2
    exit 1
  fi
}

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}\n' "$package" 2>/dev/null | grep -q 'ok installed' || missing+=("$package")
done
if [ "${#missing[@]}" -gt 0 ]; then
  echo "setup.sh: installing ${missing[*]}" >&2
  as_root apt-get update -qq
  as_root apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# tedious and mssql, at the versions tests/clients/package-lock.json pins, into
# tests/clients/node_modules (no root needed). Without the npm registry their tests report
# themselves skipped.
clients="$(dirname "$0")/../tests/clients"
if ! cmp -s "$clients/package-lock.json" "$clients/node_modules/.installed-package-lock.json" 2>/dev/null; then
  if (cd "$clients" && npm ci --no-audit --no-fund --loglevel=error --fetch-retries=1 --fetch-timeout=30000 >/dev/null); then
    cp "$clients/package-lock.json" "$clients/node_modules/.installed-package-lock.json"
  else
    echo "setup.sh: npm could not install tests/clients' packages; the tedious and mssql tests will be skipped" >&2
  fi
fi

# `locale -a` spells the character set of a UTF-8 locale "utf8".
missing_locales=()
for entry in "${locales[@]}"; do
  name=${entry%% *}
  locale -a 2>/dev/null | grep -qx "${name/.UTF-8/.utf8}" || missing_locales+=("$entry")
done
if [ "${#missing_locales[@]}" -gt 0 ]; then
  for entry in "${missing_locales[@]}"; do
    grep -qxF "$entry" /etc/locale.gen 2>/dev/null || echo "$entry" | as_root tee -a /etc/locale.gen >/dev/null
  done
  as_root locale-gen >/dev/null
fi

# The FreeTDS ODBC driver must be registered with unixODBC under the name "FreeTDS".
if ! odbcinst -q -d 2>/dev/null | grep -qx '\[FreeTDS\]'; then
  as_root odbcinst -i -d -f /usr/share/tdsodbc/odbcinst.ini >/dev/null
fi
