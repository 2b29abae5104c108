#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds tovrin (Release) and times it against the I/O floor of a run at
# 1,000 messages / 100k lookup entries, 10,000 / 1M, 1,000 / 2M and 1,000 /
# 4M, and with S and without on a pseudo-terminal at 10,000 / 1M.
#   bench/scanner/run_bench.sh [RUNS] [MESSAGES:ENTRIES ...] [--terminal MESSAGES:ENTRIES|0]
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
