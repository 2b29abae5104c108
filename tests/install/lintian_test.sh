#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The Debian package as tools/build_deb.sh makes it is one Debian would take:
# lintian reports no error and no warning, the programs carry every
# hardening flag (not even lintian's informational hardening tags), the
# package has its copyright file and changelog, and the examples it installs
# name the programs where the package puts them.
#   lintian_test.sh SOURCE_DIR
set -uo pipefail
source_dir=$1
for tool in lintian dpkg-buildflags dpkg-deb; do
  command -v "$tool" >/dev/null || { echo "$tool not installed (Debian's lintian, dpkg-dev)"; exit 77; }
done
work=$(mktemp -d "${TMPDIR:-/tmp}/hlookup-lintian-XXXXXX")
trap 'rm -rf "$work"' EXIT
deb=$(bash "$source_dir/tools/build_deb.sh" "$work/build" 2>&1) || { echo "$deb"; echo "build_deb.sh failed"; exit 1; }

failed=0
fail() { echo "$*"; failed=1; }
# lintian refuses nothing as root but says so; that remark is no finding.
out=$(lintian --info --display-info --pedantic --tag-display-limit 0 "$deb" 2>&1 | grep -v 'running with root privileges')
grep -E '^[EW]: ' <<<"$out" && fail "lintian: errors or warnings above"
grep -E 'hardening-' <<<"$out" && fail "lintian: hardening flags missing above"

dpkg-deb -x "$deb" "$work/root" || fail "dpkg-deb -x failed"
doc="$work/root/usr/share/doc/hlookup-tools"
grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' "$doc/copyright" \
  || fail "no machine-readable copyright file"
grep -q '^License: GPL-3+' "$doc/copyright" || fail "the copyright file names no GPL-3+"
gzip -dc "$doc/changelog.gz" | head -1 | grep -q "^hlookup-tools ($(dpkg-deb -f "$deb" Version))" \
  || fail "changelog.gz does not begin with this version"
maintainer=$(dpkg-deb -f "$deb" Maintainer)
gzip -dc "$doc/changelog.gz" | grep -qF -- " -- $maintainer  " || fail "the changelog is not signed by $maintainer"
bash "$source_dir/tests/install/example_programs.sh" "$work/root" "$doc/examples" || failed=1

# The maintainer is the builder's to set.
deb=$(bash "$source_dir/tools/build_deb.sh" "$work/build" "-DHL_MAINTAINER=Ann Ham <ann@example.net>" 2>&1) \
  || { echo "$deb"; fail "build_deb.sh with HL_MAINTAINER failed"; }
[ "$(dpkg-deb -f "$deb" Maintainer)" = "Ann Ham <ann@example.net>" ] || fail "HL_MAINTAINER not taken: $(dpkg-deb -f "$deb" Maintainer)"
exit $failed
