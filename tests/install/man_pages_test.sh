#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Every page in man/ formats without a warning from mandoc's linter and from
# man-db's groff run (what `man` shows a sysop).
#   man_pages_test.sh MAN_SOURCE_DIR
set -uo pipefail
dir=$1
pages=("$dir"/*.[1-8])
[ -e "${pages[0]}" ] || { echo "no man pages in $dir"; exit 1; }
have_mandoc=$(command -v mandoc || true)
have_man=$(command -v man || true)
[ -n "$have_mandoc$have_man" ] || { echo "neither mandoc nor man is installed"; exit 77; }

failed=0
for page in "${pages[@]}"; do
  if [ -n "$have_mandoc" ]; then
    out=$(mandoc -T lint -W warning "$page" 2>&1) || failed=1
    [ -z "$out" ] || { echo "mandoc -T lint: $out"; failed=1; }
  fi
  if [ -n "$have_man" ]; then
    out=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null) || failed=1
    [ -z "$out" ] || { echo "man --warnings $page: $out"; failed=1; }
  fi
done
[ -n "$have_mandoc" ] || echo "mandoc not installed: only man --warnings checked"
[ -n "$have_man" ] || echo "man not installed: only mandoc -T lint checked"
exit $failed
