#!/bin/sh
# The programs' sources include none of the library's private folders, by
# name or by a relative path into src/ (which no include flag would stop);
# and none but the daemon and the shared code that embeds the simulated
# switch includes the simulator's headers: the others reach the switch
# through the platform's operations.
set -eu
tools="$1"
if grep -rnE '#[[:space:]]*include[[:space:]]*"([^"]*/)?(src/|wire/|client/|support/)' "$tools"; then
  echo "the lines above include private headers of the library" >&2
  exit 1
fi
if grep -rnE '#[[:space:]]*include[[:space:]]*"([^"]*/)?(tallix_sim/|standins/sim/)' "$tools" |
  grep -vE "^$tools/+(tallix-statsd/|frontend/switch_access\.cpp:|frontend/switch_options\.cpp:)"; then
  echo "the lines above include the simulated switch's headers outside the daemon and the embedding code" >&2
  exit 1
fi
echo "no private includes under $tools"
