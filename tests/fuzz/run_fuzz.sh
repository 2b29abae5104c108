#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the libFuzzer targets with clang in build/fuzz and runs each for a
# bounded time, at most JOBS of them at once (default: the number of
# processors; JOBS is also the build's job count), from the seeds in
# tests/fuzz/corpus. The inputs a run finds go to a scratch corpus, never
# into the tree; a finding is saved under build/fuzz/findings and ends the
# script with status 1.
#   bash tests/fuzz/run_fuzz.sh [SECONDS_EACH] [TARGET...]
# Without clang++ it says so and succeeds: the fuzz step is optional.
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${1:-10}
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(harvest settings pelmor_line reconcile callbook_import store)
if ! command -v clang++ >/dev/null 2>&1; then
  echo "fuzz: no clang++ here, fuzz targets not run"
  exit 0
fi
cmake -S . -B build/fuzz -DCMAKE_CXX_COMPILER=clang++ -DHL_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/fuzz -j "$jobs" --target fuzz_all >/dev/null
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p build/fuzz/findings
pids=()
statuses=()
# The status of target i, once it has ended.
collect() {
  if wait "${pids[$1]}"; then statuses[$1]=0; else statuses[$1]=1; fi
}
for i in "${!targets[@]}"; do
  t=${targets[$i]}
  # A window of JOBS targets: the oldest ends before the next starts.
  [ "$i" -lt "$jobs" ] || collect $((i - jobs))
  mkdir -p "$scratch/$t"
  build/fuzz/tests/fuzz/fuzz_"$t" -max_total_time="$seconds" -timeout=20 -print_final_stats=1 \
    -artifact_prefix="build/fuzz/findings/$t-" "$scratch/$t" "tests/fuzz/corpus/$t" >"$scratch/$t.log" 2>&1 &
  pids[$i]=$!
done
for i in "${!targets[@]}"; do
  [ -n "${statuses[$i]:-}" ] || collect "$i"
done
status=0
for i in "${!targets[@]}"; do
  t=${targets[$i]}
  if [ "${statuses[$i]}" = 0 ]; then
    echo "fuzz $t: $(grep -a -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$scratch/$t.log" | grep -o '[0-9]*$') runs, no finding"
  else
    status=1
    echo "fuzz $t: FINDING"
    grep -a -E 'broken property|ERROR:|SUMMARY|Test unit written' "$scratch/$t.log" || tail -20 "$scratch/$t.log"
  fi
done
exit $status
