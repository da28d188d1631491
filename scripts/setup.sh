#!/usr/bin/env bash
# Installs what building, testing and the demo need on a fresh Debian 12 machine.
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"

$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends \
  build-essential cmake pkg-config ccache \
  libgtest-dev libgmock-dev libbenchmark-dev \
  libsqlite3-dev libxml2-dev \
  unixodbc unixodbc-dev tdsodbc freetds-bin python3 python3-tds \
  locales time >/dev/null

# Tests write output under a UTF-8 locale and under narrower single-byte ones.
for loc in "cs_CZ.UTF-8 UTF-8" "cs_CZ ISO-8859-2" "en_US ISO-8859-1" "en_US.UTF-8 UTF-8"; do
  grep -qxF "$loc" /etc/locale.gen 2>/dev/null || echo "$loc" | $SUDO tee -a /etc/locale.gen >/dev/null
done
$SUDO locale-gen >/dev/null

# The FreeTDS ODBC driver must be registered with unixODBC under the name "FreeTDS".
if ! odbcinst -q -d 2>/dev/null | grep -qx '\[FreeTDS\]'; then
  printf '[FreeTDS]\nDescription=FreeTDS\nDriver=libtdsodbc.so\n' > /tmp/freetds-driver.ini
  $SUDO odbcinst -i -d -f /tmp/freetds-driver.ini >/dev/null
fi
