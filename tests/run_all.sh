#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer and
# runs the whole test suite. Missing Debian packages are installed first when
# run as root, or named (tools/prerequisites.sh).
#   JOBS=N          compile jobs, tests and fuzz targets at once (default: the
#                   number of processors)
#   FUZZ_SECONDS=N  how long each fuzz target runs (default 10)
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/prerequisites.sh tests
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
case $jobs in
  ''|*[!0-9]*|0) echo "run_all: JOBS must be a whole number above 0, not '$jobs'" >&2; exit 2 ;;
esac
export JOBS=$jobs
cmake -S . -B build/sanitize -DWITH_SANITIZERS=ON -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build build/sanitize -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build/sanitize -j "$jobs" --output-on-failure --timeout 300
# Then each fuzz target for a few seconds, when clang is here.
bash tests/fuzz/run_fuzz.sh "${FUZZ_SECONDS:-10}"
