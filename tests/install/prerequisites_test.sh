#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# tools/prerequisites.sh names each missing Debian package and the one
# command that installs them, and fails, when it may not install them itself;
# with everything present it passes silently.
#   prerequisites_test.sh SOURCE_DIR
set -uo pipefail
source_dir=$1
fake=$(mktemp -d "${TMPDIR:-/tmp}/hlookup-prereq-XXXXXX")
trap 'rm -rf "$fake"' EXIT
# A dpkg-query that knows every package but the ones listed in $MISSING.
cat >"$fake/dpkg-query" <<'FAKE'
#!/usr/bin/env bash
pkg=${!#}
for m in $MISSING; do [ "$m" = "$pkg" ] && exit 1; done
printf installed
FAKE
chmod +x "$fake/dpkg-query"

failed=0
run() { PATH="$fake:$PATH" HLOOKUP_NO_APT=1 MISSING="$1" bash "$source_dir/tools/prerequisites.sh" "$2" 2>&1; }

out=$(run "" tests) || { echo "nothing missing, yet it failed: $out"; failed=1; }
[ -z "$out" ] || { echo "nothing missing, yet it printed: $out"; failed=1; }

out=$(run "libgtest-dev libarchive-dev" tests) && { echo "missing packages, yet it passed"; failed=1; }
grep -qxF "install them with:  sudo apt-get install libarchive-dev libgtest-dev" <<<"$out" \
  || { echo "no install command for both packages: $out"; failed=1; }

# The programs alone do not need GoogleTest.
out=$(run "libgtest-dev" build) || { echo "build needs no libgtest-dev, yet it failed: $out"; failed=1; }

# An optional package is only reported.
out=$(run "mandoc" tests) || { echo "a missing optional package failed the check: $out"; failed=1; }
grep -q 'optional, not installed.*mandoc' <<<"$out" || { echo "a missing optional package was not named: $out"; failed=1; }
exit $failed
