#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The example crontab's tovrin line, run as cron runs it (sh -c, no terminal),
# prints nothing on a good run, so cron sends no mail, and prints the error
# report and the exit status on a failed one.
#   crontab_test.sh EXAMPLES_DIR TOVRIN
set -uo pipefail
examples=$1
tovrin=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/hlookup-cron-XXXXXX")
trap 'rm -rf "$work"' EXIT
line=$(grep -v '^[[:space:]]*#' "$examples/crontab" | grep '/tovrin ' | head -1)
[ -n "$line" ] || { echo "no tovrin line in the crontab"; exit 1; }
# The command is what follows the five time fields.
command=$(sed -E 's/^[[:space:]]*([^[:space:]]+[[:space:]]+){5}//' <<<"$line")
command=${command//\/home\/bbs/$work/station}
command=${command//\/usr\/local\/bin\/tovrin/$tovrin}
grep -q ' UD O ' <<<"$command " || { echo "the tovrin line does not use UD O: $command"; exit 1; }

cp -R "$examples/station" "$work/station"
failed=0
out=$(sh -c "$command" 2>&1 </dev/null)
[ $? -eq 0 ] || { echo "the line failed on the example station"; failed=1; }
[ -z "$out" ] || { echo "a good run printed something, so cron would mail: $out"; failed=1; }
[ -s "$work/station/tovrin.log" ] || { echo "no summary in tovrin.log"; failed=1; }

rm "$work/station/PARMS.QX"
out=$(sh -c "$command" 2>&1 </dev/null)
grep -q 'PARMS.QX' <<<"$out" || { echo "a failed run did not print its error report: $out"; failed=1; }
grep -q 'tovrin: exit status 53' <<<"$out" || { echo "a failed run did not print its exit status: $out"; failed=1; }
exit $failed
