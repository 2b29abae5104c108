#!/usr/bin/env bash
# Times whole tovrin runs on a generated large station (a fresh copy each
# time). Usage: bench/scanner/run_bench.sh [MESSAGES] [LOOKUP_ENTRIES] [RUNS]
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
messages=${1:-5000}
entries=${2:-60000}
runs=${3:-5}
build="$here/build/bench"
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DBUILD_BENCHMARKS=ON >/dev/null
cmake --build "$build" --target tovrin >/dev/null
work=$(mktemp -d "${TMPDIR:-/tmp}/tovrin-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
python3 "$here/bench/scanner/make_station.py" "$work/template" "$messages" "$entries"
echo "station: $messages message files, $entries lookup entries ($(stat -c %s "$work/template/HLOOKUP.QX") bytes)"
if command -v hyperfine >/dev/null; then
  hyperfine --runs "$runs" --prepare "rm -rf $work/run && cp -R $work/template $work/run" \
    "cd $work/run && $build/scanner/tovrin UD > /dev/null"
  exit 0
fi
for i in $(seq "$runs"); do
  rm -rf "$work/run" && cp -R "$work/template" "$work/run"
  start=$(date +%s.%N)
  (cd "$work/run" && "$build/scanner/tovrin" UD > /dev/null)
  end=$(date +%s.%N)
  printf 'run %d: %.3f s\n' "$i" "$(echo "$end - $start" | bc)"
done
echo "last run: $(sed -n 4p "$work/run/TOVRIN.OUT" 2>/dev/null), LAST.HDR $(head -1 "$work/run/LAST.HDR")"
