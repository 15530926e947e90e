#!/bin/sh
# The programs' sources include none of the library's private folders, by
# name or by a relative path into src/ (which no include flag would stop).
set -eu
tools="$1"
if grep -rnE '#[[:space:]]*include[[:space:]]*"([^"]*/)?(src/|wire/|client/|support/)' "$tools"; then
  echo "the lines above include private headers of the library" >&2
  exit 1
fi
echo "no private includes under $tools"
