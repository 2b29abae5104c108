#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Debian package hlookup-tools_VERSION_ARCH.deb as Debian builds
# its own: the compiler and linker flags that dpkg-buildflags gives with all
# hardening on (fortified functions, stack protector, read-only relocations
# bound at start), no tests, the programs stripped. Prints the .deb's path.
#
#   bash tools/build_deb.sh [BUILD_DIR] [CMAKE_OPTION...]
#   bash tools/build_deb.sh build/deb -DHL_MAINTAINER="Ann Ham <ann@example.net>"
#
# BUILD_DIR defaults to build/deb. JOBS is the number of compile jobs
# (default: the number of processors). Needs Debian's dpkg-dev.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/deb}
shift || true
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
for tool in dpkg-buildflags dpkg-shlibdeps cpack; do
  command -v "$tool" >/dev/null || { echo "build_deb: $tool not installed (apt-get install dpkg-dev cmake)" >&2; exit 1; }
done
eval "$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --export=sh)"
# CMake reads no CPPFLAGS: the preprocessor's flags go with the compiler's.
# Build type None, as Debian's cmake builds use: only these flags.
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=None -DBUILD_TESTING=OFF \
  -DCMAKE_CXX_FLAGS="$CPPFLAGS $CXXFLAGS" -DCMAKE_EXE_LINKER_FLAGS="$LDFLAGS" "$@" >/dev/null
cmake --build "$build" -j "$jobs" >/dev/null
rm -f "$build"/*.deb
log=$(cd "$build" && cpack -G DEB 2>&1) || { echo "$log" >&2; exit 1; }
debs=("$build"/*.deb)
[ -f "${debs[0]}" ] || { echo "build_deb: cpack made no .deb in $build" >&2; exit 1; }
echo "${debs[0]}"
