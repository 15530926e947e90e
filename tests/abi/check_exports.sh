#!/bin/bash
# The dynamic symbols that libtallix.so defines must be exactly the names of
# its version script, each with the version node that lists it as its default
# version (name@@NODE): nothing missing, nothing extra, none in another node.
# The third argument is the nm that reads the library's host (a cross
# build's binutils).
set -eu
lib=$1
script=$2
nm=${3:-nm}
# name@@NODE for every name in a node's global part (comments dropped).
want=$(perl -0777 -pe 's{/\*.*?\*/}{}gs' "$script" | awk '
  match($0, /^[ \t]*[A-Za-z0-9_.]+[ \t]*\{/) { node = $1; sub(/\{.*/, "", node); part = ""; next }
  /global:/ { part = "global"; next }
  /local:/ { part = "local"; next }
  part == "global" && match($0, /[A-Za-z_][A-Za-z0-9_]*;/) {
    print substr($0, RSTART, RLENGTH - 1) "@@" node
  }' | sort)
# The version nodes themselves are absolute symbols of their own.
have=$("$nm" -D --defined-only "$lib" | awk '$2 != "A" {print $3}' | grep -v '^$' | sort)
if [ -n "$want" ] && [ "$want" = "$have" ]; then
  echo "exports match: $(printf '%s\n' "$have" | wc -l) names, each in its version node"
  exit 0
fi
echo "exported symbols differ from $script (< missing, > extra):"
diff <(printf '%s\n' "$want") <(printf '%s\n' "$have") || true
exit 1
