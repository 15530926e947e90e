#!/bin/bash
# The dynamic symbols that libtallix.so defines must be exactly the listed
# exported names: nothing missing, nothing extra. The third argument is the
# nm that reads the library's host (a cross build's binutils).
set -eu
lib=$1
list=$2
nm=${3:-nm}
want=$(grep -E '^[A-Za-z_]' "$list" | sort)
have=$("$nm" -D --defined-only "$lib" | awk '{print $3}' | sed 's/@.*//' | grep -v '^$' | sort)
if [ "$want" = "$have" ]; then
  echo "exports match: $(printf '%s\n' "$have" | wc -l) names"
  exit 0
fi
echo "exported symbols differ from $list (< missing, > extra):"
diff <(printf '%s\n' "$want") <(printf '%s\n' "$have") || true
exit 1
