#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# `cmake --install` into a fresh prefix gives the programs, their man pages
# where man finds them, and the documentation with a working example station;
# the installed programs tell the project's version.
#   install_tree_test.sh CMAKE BUILD_DIR VERSION
set -uo pipefail
cmake=$1
build=$2
version=$3
prefix=$(mktemp -d "${TMPDIR:-/tmp}/hlookup-install-XXXXXX")
trap 'rm -rf "$prefix"' EXIT
"$cmake" --install "$build" --prefix "$prefix" >/dev/null || { echo "cmake --install failed"; exit 1; }

failed=0
fail() { echo "$*"; failed=1; }
for f in bin/tovrin bin/pelmor bin/callbook; do
  [ -x "$prefix/$f" ] || fail "missing program: $f"
done
for program in tovrin pelmor callbook; do
  out=$("$prefix/bin/$program" --version </dev/null 2>&1)
  grep -q " $version\$" <<<"$out" || fail "$program --version does not tell $version: $out"
done
doc=share/doc/hlookup-tools
# Man pages may go in compressed (gzip), as Debian packages carry them.
for f in share/man/man1/tovrin.1 share/man/man1/pelmor.1 share/man/man1/callbook.1 share/man/man5/hlookup.5; do
  [ -f "$prefix/$f" ] || [ -f "$prefix/$f.gz" ] || fail "missing man page: $f"
done
for f in $doc/README.md $doc/ARCHITECTURE.md \
         $doc/examples/station/PARMS.QX $doc/examples/station/HLOOKUP.QX $doc/examples/callbook/EN.dat \
         $doc/examples/crontab $doc/examples/systemd/hlookup-tovrin.service $doc/examples/systemd/hlookup-tovrin.timer \
         $doc/examples/logrotate/hlookup-tools; do
  [ -f "$prefix/$f" ] || fail "missing file: $f"
done
# The crontab and the units name the programs where this prefix holds them.
bash "$(dirname "$0")/example_programs.sh" "" "$prefix/$doc/examples" || failed=1
for f in copyright changelog.gz CHANGELOG.md; do
  [ -f "$prefix/$doc/$f" ] || fail "missing file: $doc/$f"
done
# The demo builds from the source tree; installed it could only fail.
[ ! -e "$prefix/$doc/examples/demo.sh" ] || fail "demo.sh installed"

if command -v man >/dev/null; then
  for page in tovrin:1 pelmor:1 callbook:1 hlookup:5; do
    found=$(MANPATH="$prefix/share/man" man -w "${page#*:}" "${page%:*}" 2>/dev/null)
    want="$prefix/share/man/man${page#*:}/${page%:*}.${page#*:}"
    [ "$found" = "$want" ] || [ "$found" = "$want.gz" ] || fail "man -w ${page%:*} found '$found'"
  done
fi

# The installed programs run the installed example station.
station="$prefix/station"
cp -R "$prefix/$doc/examples/station" "$station"
(cd "$station" && CALLBOOK="$station/CALLBOOK.DB" "$prefix/bin/callbook" import-fcc "$prefix/$doc/examples/callbook" >/dev/null) \
  || fail "installed callbook could not import the example licences"
status=0
(cd "$station" && CALLBOOK="$station/CALLBOOK.DB" "$prefix/bin/tovrin" UD </dev/null >/dev/null) || status=$?
[ "$status" = 0 ] || fail "installed tovrin ended with status $status on the example station"
grep -q '{ EXAMPLE CITY ST 00001 }' "$station/HLOOKUP.QX" || fail "tovrin took no location from the installed callbook"
status=0
(cd "$station" && "$prefix/bin/pelmor" A </dev/null >/dev/null) || status=$?
[ "$status" = 0 ] || fail "installed pelmor A ended with status $status on the example station"
exit $failed
