#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The example logrotate snippet parses: `logrotate -d` reports no error with
# the station directory and user pointed at a scratch folder.
#   logrotate_test.sh EXAMPLES_DIR
set -uo pipefail
examples=$1
logrotate=$(command -v logrotate || command -v /usr/sbin/logrotate || true)
[ -n "$logrotate" ] || { echo "logrotate not installed"; exit 77; }
work=$(mktemp -d "${TMPDIR:-/tmp}/hlookup-logrotate-XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/station"
printf 'x\r\n' >"$work/station/ERROR.LOG"
user=$(id -un)
group=$(id -gn)
sed -e "s|/home/bbs|$work/station|g" -e "s|su bbs bbs|su $user $group|" \
  "$examples/logrotate/hlookup-tools" >"$work/hlookup-tools"
out=$("$logrotate" -d -s "$work/state" "$work/hlookup-tools" 2>&1)
status=$?
if [ $status -ne 0 ] || grep -qi '^error' <<<"$out"; then
  echo "logrotate -d (status $status):"
  echo "$out"
  exit 1
fi
