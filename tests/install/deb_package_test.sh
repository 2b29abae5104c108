#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# `cpack -G DEB` makes a package that holds the installed tree under /usr and
# depends on the library packages the programs link against; the programs in
# it name the package in their --version line.
#   deb_package_test.sh CPACK BUILD_DIR VERSION
set -uo pipefail
cpack=$1
build=$2
version=$3
for tool in dpkg-deb dpkg-shlibdeps; do
  command -v "$tool" >/dev/null || { echo "$tool not installed (Debian's dpkg-dev)"; exit 77; }
done
out=$(mktemp -d "${TMPDIR:-/tmp}/hlookup-deb-XXXXXX")
trap 'rm -rf "$out"' EXIT
log=$("$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$out" 2>&1) || { echo "$log"; echo "cpack failed"; exit 1; }
debs=("$out"/*.deb)
[ -f "${debs[0]}" ] || { echo "$log"; echo "cpack made no .deb"; exit 1; }
deb=${debs[0]}

failed=0
fail() { echo "$*"; failed=1; }
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = hlookup-tools ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version)"
[ "$(field Section)" = hamradio ] || fail "Section: $(field Section)"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
[ -n "$(field Description)" ] || fail "no Description"
depends=$(field Depends)
# Package names alone, one a line: "libc6 (>= 2.34), libsqlite3-0" gives libc6, libsqlite3-0.
names=$(tr ',' '\n' <<<"$depends" | awk '{print $1}')
for lib in libc6 libstdc++6 libsqlite3-0; do
  grep -qxF "$lib" <<<"$names" || fail "Depends lacks $lib: $depends"
done
contents=$(dpkg-deb -c "$deb" | awk '{print $NF}')
for f in ./usr/bin/tovrin ./usr/bin/pelmor ./usr/bin/callbook \
         ./usr/share/doc/hlookup-tools/README.md ./usr/share/doc/hlookup-tools/examples/station/PARMS.QX; do
  grep -qxF "$f" <<<"$contents" || fail "package lacks $f"
done
for f in ./usr/share/man/man1/tovrin.1 ./usr/share/man/man1/pelmor.1 ./usr/share/man/man1/callbook.1 \
         ./usr/share/man/man5/hlookup.5; do
  grep -qxF -e "$f" -e "$f.gz" <<<"$contents" || fail "package lacks $f"
done
# Each program's version line names the package it came in, as dpkg -l shows it.
dpkg-deb -x "$deb" "$out/root" || fail "dpkg-deb -x failed"
# The examples it installs name the programs where the package puts them.
bash "$(dirname "$0")/example_programs.sh" "$out/root" "$out/root/usr/share/doc/hlookup-tools/examples" || failed=1
for program in tovrin pelmor callbook; do
  line=$("$out/root/usr/bin/$program" --version </dev/null 2>&1 | tail -n 1)
  [ "$line" = "$program ($(field Package)) $version" ] || fail "$program --version ends with: $line"
done
exit $failed
