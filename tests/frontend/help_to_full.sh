#!/bin/sh
# NAME PROGRAM [ARGS...]: PROGRAM --help with standard output on /dev/full
# gives exit status 1 and one line naming the write error, never a silent
# success. PROGRAM may be an emulator followed by its arguments and the
# program (a cross build).
set -u
name=$1
shift
err=$("$@" --help 2>&1 >/dev/full)
rc=$?
if [ "$rc" -ne 1 ]; then
  echo "$name --help >/dev/full: exit status $rc, expected 1" >&2
  exit 1
fi
case $err in
  "$name: cannot write standard output: No space left on device") ;;
  *) echo "$name --help >/dev/full: unexpected message '$err'" >&2; exit 1 ;;
esac
# Written to a file, the help is complete and the status 0.
out=$("$@" --help) || { echo "$name --help: exit status $?" >&2; exit 1; }
case $out in
  usage:*) ;;
  *) echo "$name --help: output does not start with usage:" >&2; exit 1 ;;
esac
