#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Every program path that an installed example names (the commands of the
# crontab, the Exec lines of the systemd units) is a program of the
# installed tree: the examples work as installed, not only after an edit.
#   example_programs.sh ROOT EXAMPLES_DIR
# ROOT is what the paths are taken under ("" for a real installation, the
# folder a .deb was unpacked into); EXAMPLES_DIR the installed examples.
set -uo pipefail
root=$1
examples=$2
# Absolute paths ending in a bin folder's entry: /usr/bin/tovrin, /opt/bbs/bin/pelmor.
programs=$( { grep -v '^[[:space:]]*#' "$examples/crontab";
              grep -h '^Exec[A-Za-z]*=' "$examples"/systemd/*.service | sed 's/^Exec[A-Za-z]*=[-@:+!]*//'; } |
            grep -oE '(^|[[:space:]])/[^[:space:]]*/s?bin/[^[:space:]/]+' | sed 's/^[[:space:]]*//' | sort -u
          )
[ -n "$programs" ] || { echo "no program path in the examples under $examples"; exit 1; }
failed=0
for p in $programs; do
  [ -x "$root$p" ] && [ -f "$root$p" ] || { echo "an example names $p, which is not in the installed tree"; failed=1; }
done
for name in tovrin pelmor; do
  grep -q "/$name\$" <<<"$programs" || { echo "the examples name no path of $name: $programs"; failed=1; }
done
exit $failed
