#!/bin/sh
# Installs the build tree into a scratch prefix, then builds and runs an
# outside program against it, once with find_package and once with pkg-config.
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
