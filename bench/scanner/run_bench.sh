#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds tovrin (Release) and times it against the I/O floor of a run at
# 1,000 messages / 100k lookup entries and 10,000 messages / 1M entries.
#   bench/scanner/run_bench.sh [RUNS] [MESSAGES:ENTRIES ...]
# TOVRIN=path times another tovrin binary instead (an older build, say).
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
if [ -z "${TOVRIN:-}" ]; then
  build="$here/build/bench"
  cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DBUILD_BENCHMARKS=ON >/dev/null
  cmake --build "$build" --target tovrin -j "${JOBS:-$(nproc 2>/dev/null || echo 2)}" >/dev/null
  TOVRIN="$build/scanner/tovrin"
fi
exec python3 "$here/bench/scanner/bench_tovrin.py" "$TOVRIN" "$@"
