#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The example service and timer units pass `systemd-analyze verify` with no
# remark, with the programs' paths pointed at this build and their
# Documentation= pages found among this project's man pages.
#   systemd_units_test.sh EXAMPLES_DIR MAN_SOURCE_DIR TOVRIN PELMOR
set -uo pipefail
examples=$1
man_source=$2
tovrin=$3
pelmor=$4
command -v systemd-analyze >/dev/null || { echo "systemd-analyze not installed (Debian's systemd)"; exit 77; }
units=$(mktemp -d "${TMPDIR:-/tmp}/hlookup-units-XXXXXX")
trap 'rm -rf "$units"' EXIT
for f in "$examples"/systemd/*.service "$examples"/systemd/*.timer; do
  sed -e "s|/usr/local/bin/tovrin|$tovrin|" -e "s|/usr/local/bin/pelmor|$pelmor|" "$f" >"$units/$(basename "$f")"
done
grep -q '^Type=oneshot$' "$units"/hlookup-tovrin.service || { echo "hlookup-tovrin.service is not Type=oneshot"; exit 1; }
grep -q '^WorkingDirectory=/' "$units"/hlookup-tovrin.service || { echo "hlookup-tovrin.service has no WorkingDirectory"; exit 1; }
for page in "$man_source"/*.[1-8]; do
  mkdir -p "$units/man/man${page##*.}"
  cp "$page" "$units/man/man${page##*.}/"
done
man_check=--man=yes
command -v man >/dev/null || man_check=--man=no
cd "$units"
out=$(MANPATH="$units/man" SYSTEMD_LOG_COLOR=0 systemd-analyze verify "$man_check" ./*.service ./*.timer 2>&1)
status=$?
if [ $status -ne 0 ] || [ -n "$out" ]; then
  echo "systemd-analyze verify (status $status):"
  echo "$out"
  exit 1
fi
