#!/usr/bin/env bash
# Refuses an include that reaches up the pipeline: a floor may include only its own folder
# and the floors below it (the order of ZANTOR_FLOORS in the top CMakeLists.txt).
set -euo pipefail
cd "$(dirname "$0")/.."
floors=(core input decoder assemble output tape report job)
declare -A rank
for i in "${!floors[@]}"; do rank[${floors[$i]}]=$i; done
bad=0
for floor in "${floors[@]}"; do
  while IFS=: read -r file _ included; do
    target=${included%%/*}
    [ -n "${rank[$target]+x}" ] || { echo "$file includes $included, outside the core"; bad=1; continue; }
    if [ "${rank[$target]}" -gt "${rank[$floor]}" ]; then
      echo "$file ($floor) includes $included ($target lies above it)"; bad=1
    fi
  done < <(grep -o -H -n '^#include "[^"]*"' "$floor"/*.cpp "$floor"/*.h 2>/dev/null |
           sed 's/#include "\(.*\)"/\1/')
done
exit $bad
