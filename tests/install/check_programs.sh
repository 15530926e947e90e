#!/bin/sh
# The installed programs, as a packager ships them: each runs from the
# installed bin/ with no LD_LIBRARY_PATH (its RUNPATH finds the libraries),
# each man page renders, and the systemd units pass systemd-analyze. The
# third argument names the programs the build has; a cross build passes the
# emulator that runs them after it.
set -eu
build=$1
work=$2
programs=${3:-tallix tallix-statsd tallix-exporter}
[ $# -gt 3 ] && shift 3 || set --
rm -rf "$work"
mkdir -p "$work"
prefix="$work/prefix"
cmake --install "$build" --prefix "$prefix" >"$work/install.log"
unset LD_LIBRARY_PATH
fail=0
for prog in $programs; do
  bin="$prefix/bin/$prog"
  if [ ! -x "$bin" ]; then
    echo "not installed: bin/$prog"; fail=1; continue
  fi
  if ! readelf -d "$bin" | grep -q 'RUNPATH.*\$ORIGIN'; then
    echo "bin/$prog has no \$ORIGIN RUNPATH"; fail=1
  fi
  if ! "$@" "$bin" --help >"$work/$prog.help" 2>&1; then
    echo "bin/$prog --help failed from the installed tree:"; cat "$work/$prog.help"; fail=1
  fi
  page="$prefix/share/man/man1/$prog.1"
  if [ ! -f "$page" ]; then
    echo "no man page share/man/man1/$prog.1"; fail=1; continue
  fi
  # man -l renders the page as a reader sees it; its warnings are errors.
  if ! MANWIDTH=80 man -l "$page" >"$work/$prog.man" 2>"$work/$prog.man.err" || [ -s "$work/$prog.man.err" ]; then
    echo "man -l $prog.1 failed:"; cat "$work/$prog.man.err"; fail=1
  elif ! grep -q -- '--help' "$work/$prog.man"; then
    echo "$prog.1 does not list the program's options"; fail=1
  fi
  # The version the program says is the page's.
  version=$("$@" "$bin" --version 2>&1)
  case $version in
    "$prog "[0-9]*) ;;
    *) echo "bin/$prog --version says '$version'"; fail=1 ;;
  esac
  if ! grep -q -- "${version#"$prog "}" "$work/$prog.man" || ! grep -q -- '--version' "$work/$prog.man"; then
    echo "$prog.1 does not give the version of '$version' or its --version"; fail=1
  fi
done
units="$prefix/lib/systemd/system"
unit_files=""
for daemon in tallix-statsd tallix-exporter tallix-snmp-agent; do
  case " $programs " in *" $daemon "*) ;; *) continue ;; esac
  unit=$daemon.service
  unit_files="$unit_files $units/$unit"
  if [ ! -f "$units/$unit" ]; then
    echo "no unit lib/systemd/system/$unit"; fail=1; continue
  fi
  grep -q "ExecStart=$prefix/bin/" "$units/$unit" || { echo "$unit does not start the installed program"; fail=1; }
done
if command -v systemd-analyze >/dev/null 2>&1; then
  # --man=no: the pages are checked above; the units' Documentation= names them.
  # shellcheck disable=SC2086
  if ! systemd-analyze verify --man=no $unit_files \
      >"$work/verify.log" 2>&1; then
    echo "systemd-analyze verify:"; cat "$work/verify.log"; fail=1
  fi
else
  echo "systemd-analyze not found: units not verified"
fi
[ "$fail" -eq 0 ] && echo "installed programs run, their man pages render, their units verify"
exit "$fail"
