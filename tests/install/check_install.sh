#!/bin/sh
# Installs the build tree into a scratch prefix, then builds and runs an
# outside program against it, once with find_package and once with pkg-config.
# Then the outside program that reads counters: against the installed
# tallix-statsd it starts (manual clock), built both ways, run with no
# LD_LIBRARY_PATH; every field it decodes must equal the installed shell's
# --json of the same records.
# A cross build passes its toolchain file and then the emulator that runs the
# other host's programs.
set -eu
build=$1
work=$2
consumer=$3
cc=$4
toolchain=${5:-}
[ $# -gt 5 ] && shift 5 || set --
rm -rf "$work"
mkdir -p "$work"
cmake --install "$build" --prefix "$work/prefix" >"$work/install.log"
libdir=$(ls -d "$work"/prefix/lib*/ | head -n 1)
cmake -S "$consumer" -B "$work/cmake" -G Ninja -DCMAKE_PREFIX_PATH="$work/prefix" \
  ${toolchain:+-DCMAKE_TOOLCHAIN_FILE="$toolchain" -Dtallix_DIR="${libdir}cmake/tallix"} >"$work/configure.log"
cmake --build "$work/cmake" >"$work/build.log"
LD_LIBRARY_PATH="$libdir" "$@" "$work/cmake/consumer"
PKG_CONFIG_PATH="$libdir/pkgconfig" pkg-config --exists tallix tallix-platform
# shellcheck disable=SC2046
"$cc" -o "$work/consumer-pc" "$consumer/consumer.c" $(PKG_CONFIG_PATH="$libdir/pkgconfig" pkg-config --cflags --libs tallix tallix-platform)
LD_LIBRARY_PATH="$libdir" "$@" "$work/consumer-pc"
echo "installed package builds with find_package and pkg-config"

# ---- the outside program against the installed daemon ------------------------
if [ ! -x "$work/prefix/bin/tallix" ]; then
  # A cross build has no shell to compare with (its libedit is the build
  # machine's only).
  echo "no shell in this build: the outside program is not compared with it"
  exit 0
fi
command -v jq >/dev/null 2>&1 || { echo "jq not found (scripts/deps.sh installs it)"; exit 1; }
# The README's command: the libdir made a plain path for the RUNPATH.
pc_libdir=$(realpath "$(PKG_CONFIG_PATH="$libdir/pkgconfig" pkg-config --variable=libdir tallix)")
# shellcheck disable=SC2046
"$cc" -std=c11 -o "$work/outside-pc" "$consumer/outside.c" \
  $(PKG_CONFIG_PATH="$libdir/pkgconfig" pkg-config --cflags --libs tallix tallix-platform) -Wl,-rpath,"$pc_libdir"
runpath=$(readelf -d "$work/outside-pc" | sed -n 's/.*(RUNPATH).*\[\(.*\)\]/\1/p')
[ "$runpath" = "$pc_libdir" ] || { echo "RUNPATH is '$runpath', not '$pc_libdir'"; exit 1; }
unset LD_LIBRARY_PATH
run="$work/run"
mkdir -m 700 "$run"
"$work/prefix/bin/tallix-statsd" --run-dir "$run" --manual-clock >"$work/statsd.log" 2>&1 &
statsd=$!
trap 'kill "$statsd" 2>/dev/null || true' EXIT
tries=0
until [ -S "$run/node-fe000000.sock" ]; do
  tries=$((tries + 1))
  if [ "$tries" -gt 100 ] || ! kill -0 "$statsd" 2>/dev/null; then
    echo "tallix-statsd did not come up:"; cat "$work/statsd.log"; exit 1
  fi
  sleep 0.1
done
shell="$work/prefix/bin/tallix"
# Traffic for a second, a cleared interface and VLAN, then the records stay
# as they are: the clock moves only when a client moves it.
"$shell" --connect "$run" --manual-clock -c "show interface counters" -c "clear counters interface Ethernet1/2" \
  -c "clear vlan counters 12" -c "show interface counters" >"$work/traffic.log"
for build in cmake/outside outside-pc; do
  TALLIX_XPORT=socket TALLIX_RUN_DIR="$run" "$work/$build" >"$work/$(basename "$build").fields"
  sort -o "$work/$(basename "$build").fields" "$work/$(basename "$build").fields"
done
"$shell" --connect "$run" --json -c "show interface Ethernet1/1 counters" -c "show interface Ethernet1/2 counters" \
  -c "show interface Ethernet1/3 counters" -c "show interface Ethernet1/4 counters" -c "show vlan counters 10-19" |
  jq -r '(.interfaces // .vlans)[] | del(.speed_bps, .traffic, .rates, .last_cleared) | . as $r
         | to_entries[] | select(.key != "name")
         | "\($r.key_type)/\($r.key_id).\(.key)=\(.value | tostring)"' | sort >"$work/shell.fields"
# 4 interface records of 47 fields, 10 VLAN records of 27 (the rows' own figures aside)
[ "$(wc -l <"$work/shell.fields")" -eq 458 ] || { echo "the shell's JSON has not 458 fields"; exit 1; }
grep -q '^2/436273154.last_cleared_sec=[1-9]' "$work/shell.fields" || { echo "Ethernet1/2 shows no clear"; exit 1; }
for build in outside outside-pc; do
  if ! diff -u "$work/shell.fields" "$work/$build.fields" >"$work/$build.diff"; then
    echo "$build decodes other values than the shell shows:"; head -20 "$work/$build.diff"; exit 1
  fi
done
kill "$statsd"
wait "$statsd" || true
trap - EXIT
echo "an outside program reads the installed daemon's counters as the installed shell shows them"
