#!/usr/bin/env bash
# Times `pelmor A` on a generated H-lookup file.
#   bench/maint/time_pelmor.sh [LINES]   (100000 by default)
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
lines=${1:-100000}
build="$here/build/bench-maint"
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DBUILD_BENCHMARKS=ON >/dev/null
cmake --build "$build" --target pelmor make_lookup -j "$(nproc 2>/dev/null || echo 2)" >/dev/null
work=$(mktemp -d "${TMPDIR:-/tmp}/pelmor-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
"$build/bench/maint/make_lookup" "$work/HLOOKUP.QX" "$lines"
echo "input: $lines lines, $(wc -c <"$work/HLOOKUP.QX") bytes"
cd "$work"
start=$(date +%s.%N)
"$build/maint/pelmor" A >/dev/null
end=$(date +%s.%N)
echo "pelmor A: $(echo "$end - $start" | bc) s"
echo "output: $(wc -l <HLOOKUP.QX) lines, $(wc -l <PELMOR.REJ) rejected"
