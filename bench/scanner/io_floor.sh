#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The I/O floor of a tovrin run on the station in the current directory:
# the first lines of every new message read, and the H-lookup file copied
# once to a file beside it, forced to the disk and renamed over it. No
# scanner can do its job in less.
#   cd STATION && bench/scanner/io_floor.sh
set -euo pipefail
head -q -n 10 MAIL/QX*.MSG >/dev/null
cp HLOOKUP.QX HLOOKUP.TEM
sync HLOOKUP.TEM
mv HLOOKUP.TEM HLOOKUP.QX
