#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build/fuzz and runs each for a
# bounded time, all at once, from the seeds in tests/fuzz/corpus. The inputs
# a run finds go to a scratch corpus, never into the tree; a finding is
# saved under build/fuzz/findings and ends the script with status 1.
#   bash tests/fuzz/run_fuzz.sh [SECONDS_EACH] [TARGET...]
# Without clang++ it says so and succeeds: the fuzz step is optional.
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${1:-10}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(harvest settings pelmor_line reconcile callbook_import store)
if ! command -v clang++ >/dev/null 2>&1; then
  echo "fuzz: no clang++ here, fuzz targets not run"
  exit 0
fi
cmake -S . -B build/fuzz -DCMAKE_CXX_COMPILER=clang++ -DHL_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/fuzz -j "${FUZZ_BUILD_JOBS:-6}" --target fuzz_all >/dev/null
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p build/fuzz/findings
pids=()
for t in "${targets[@]}"; do
  mkdir -p "$scratch/$t"
  build/fuzz/tests/fuzz/fuzz_"$t" -max_total_time="$seconds" -timeout=20 -print_final_stats=1 \
    -artifact_prefix="build/fuzz/findings/$t-" "$scratch/$t" "tests/fuzz/corpus/$t" >"$scratch/$t.log" 2>&1 &
  pids+=($!)
done
status=0
for i in "${!targets[@]}"; do
  t=${targets[$i]}
  if wait "${pids[$i]}"; then
    echo "fuzz $t: $(grep -a -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$scratch/$t.log" | grep -o '[0-9]*$') runs, no finding"
  else
    status=1
    echo "fuzz $t: FINDING"
    grep -a -E 'broken property|ERROR:|SUMMARY|Test unit written' "$scratch/$t.log" || tail -20 "$scratch/$t.log"
  fi
done
exit $status
