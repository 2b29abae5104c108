#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Whole-process timing of `pelmor A` against the reference pipeline
# (reference_pelmor.sh beside this script), on generated H-lookup files,
# measured side by side in one run: for each case the two are run in turn
# RUNS times on fresh copies of one station, and the table gives the median
# wall times, the median of the pair-by-pair ratios (ours / reference) and
# the peak resident memory from /usr/bin/time -v. The last column says
# whether both left the same HLOOKUP.QX and PELMOR.REJ.
#   bench/maint/run_bench.sh [RUNS]            (5 by default)
# PELMOR=/path/to/pelmor measures another binary (an older build, say);
# BENCH_10M=1 adds a file of ten million lines (pelmor only, about 400 MB).
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
runs=${1:-5}
build="$here/build/bench-maint"
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DBUILD_BENCHMARKS=ON >/dev/null
cmake --build "$build" --target pelmor make_lookup -j "${JOBS:-$(nproc 2>/dev/null || echo 2)}" >/dev/null
pelmor=${PELMOR:-$build/maint/pelmor}
reference="$here/bench/maint/reference_pelmor.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/pelmor-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT

# One timed run in a fresh station: prints "seconds peak_kB".
timed() {
  local template=$1 dir=$2
  shift 2
  rm -rf "$dir" && mkdir -p "$dir"
  cp "$template/HLOOKUP.QX" "$template/HLOOKUP.OLD" "$dir/"
  sync
  local start end
  start=$(date +%s%N)
  (cd "$dir" && /usr/bin/time -v -o "$dir.time" "$@" >/dev/null 2>&1 </dev/null) || true
  end=$(date +%s%N)
  local kb
  kb=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$dir.time")
  echo "$(( (end - start) / 1000 )) $kb"
}

median() { sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

echo "pelmor: $pelmor"
echo "runs per case: $runs (alternated with the reference)"
printf '\n| case | pelmor A | reference | ratio | pelmor peak | reference peak | same files |\n'
printf '|---|---|---|---|---|---|---|\n'
for bench_case in "100k random 100000 random" "1M random 1000000 random" "1M sorted 1000000 sorted" \
            "1M one first character 1000000 onechar"; do
  set -- $bench_case
  lines=${*: -2:1}
  order=${*: -1}
  name=${bench_case% * *}
  t="$work/template"
  rm -rf "$t" && mkdir -p "$t"
  "$build/bench/maint/make_lookup" "$t/HLOOKUP.QX" "$lines" "$order"
  printf 'previous\r\n' >"$t/HLOOKUP.OLD"
  : >"$work/ours" && : >"$work/ref" && : >"$work/ratio"
  for i in $(seq "$runs"); do
    read -r ours_us ours_kb < <(timed "$t" "$work/a" "$pelmor" A)
    read -r ref_us ref_kb < <(timed "$t" "$work/b" sh "$reference")
    echo "$ours_us $ours_kb" >>"$work/ours"
    echo "$ref_us $ref_kb" >>"$work/ref"
    awk -v a="$ours_us" -v b="$ref_us" 'BEGIN { print a / b }' >>"$work/ratio"
  done
  same=no
  if cmp -s "$work/a/HLOOKUP.QX" "$work/b/HLOOKUP.QX" && cmp -s "$work/a/PELMOR.REJ" "$work/b/PELMOR.REJ" \
     && cmp -s "$work/a/HLOOKUP.OLD" "$work/b/HLOOKUP.OLD"; then same=yes; fi
  printf '| %s | %.3f s | %.3f s | %.2f | %.1f MB | %.1f MB | %s |\n' "$name" \
    "$(cut -d' ' -f1 "$work/ours" | median | awk '{print $1 / 1e6}')" \
    "$(cut -d' ' -f1 "$work/ref" | median | awk '{print $1 / 1e6}')" \
    "$(median <"$work/ratio")" \
    "$(cut -d' ' -f2 "$work/ours" | sort -g | tail -1 | awk '{print $1 / 1024}')" \
    "$(cut -d' ' -f2 "$work/ref" | sort -g | tail -1 | awk '{print $1 / 1024}')" "$same"
done

if [ "${BENCH_10M:-0}" = 1 ]; then
  t="$work/template"
  rm -rf "$t" && mkdir -p "$t"
  "$build/bench/maint/make_lookup" "$t/HLOOKUP.QX" 10000000 random
  printf 'previous\r\n' >"$t/HLOOKUP.OLD"
  read -r us kb < <(timed "$t" "$work/a" "$pelmor" A)
  printf '| 10M random (one run) | %.3f s | | | %.1f MB | | |\n' "$(awk -v u="$us" 'BEGIN { print u / 1e6 }')" \
    "$(awk -v k="$kb" 'BEGIN { print k / 1024 }')"
fi
