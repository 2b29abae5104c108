#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the programs and runs them on a scratch copy of the example station,
# so the example itself stays clean. The copy is build/demo-station in the
# source tree; each run replaces the one before.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
bash "$here/tools/prerequisites.sh" build
cmake -S "$here" -B "$here/build/release" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build "$here/build/release" -j "${JOBS:-$(nproc 2>/dev/null || echo 2)}" >/dev/null
scratch="$here/build/demo-station"
rm -rf "$scratch"
mkdir -p "$scratch"
cp -R "$here/examples/station/." "$scratch/"
cd "$scratch"
echo "== station copied to $scratch (the next demo replaces it)"
# The station's callbook from the example licence data, so new entries get a location.
export CALLBOOK="$scratch/CALLBOOK.DB"
"$here/build/release/callbook/callbook" import-fcc "$here/examples/callbook" || echo "== callbook import failed: tovrin runs without locations"
status=0
"$here/build/release/scanner/tovrin" UD S || status=$?
echo
echo "== tovrin exit status $status"
for f in TOVRIN.OUT NETCOL.OUT LAST.HDR HLOOKUP.QX; do
  [ -f "$f" ] && { echo "== $f"; cat "$f"; }
done
echo
echo "== pelmor A: validate, sort and de-duplicate the H-lookup file"
status=0
"$here/build/release/maint/pelmor" A || status=$?
echo
echo "== pelmor exit status $status; files now in the station:"
ls -l
for f in HLOOKUP.QX HLOOKUP.OLD PELMOR.REJ; do
  [ -f "$f" ] && { echo "== $f"; cat "$f"; }
done
echo
echo "== the station is left in $scratch"
exit 0
