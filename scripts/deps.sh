#!/bin/sh
# Installs the Debian packages that building, testing and running libtallix
# need; both README commands run it. Only missing packages are installed, so
# a second run costs nothing and needs no network.
set -eu

PACKAGES="
  cmake ninja-build g++ clang libclang-rt-14-dev clang-tidy clang-format pkg-config binutils
  libgtest-dev libgmock-dev libbenchmark-dev
  libedit-dev nlohmann-json3-dev jq tmux
  abigail-tools help2man man-db systemd doxygen
  libcpp-httplib-dev libyaml-cpp-dev libcrypt-dev libssl-dev openssl prometheus
  victoria-metrics prometheus-snmp-exporter prometheus-node-exporter
  snmpd snmp snmptrapd libsnmp-dev
  redis-server libhiredis-dev iproute2 strace
  python3 python3-pytest python3-setuptools python3-pip python3-pyroute2
  g++-s390x-linux-gnu g++-i686-linux-gnu qemu-user googletest
"

missing=""
for p in $PACKAGES; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing="$missing $p"
  fi
done
[ -z "$missing" ] && exit 0

echo "installing:$missing" >&2
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO=sudo
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
# shellcheck disable=SC2086
$SUDO apt-get install -y -qq --no-install-recommends $missing >/dev/null
