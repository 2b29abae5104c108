#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# What a sysop would write instead of `pelmor A`, the reference the bench
# measures pelmor against: the same per-line rules in awk (rejects appended
# to PELMOR.REJ), one byte-order sort, an awk pass that keeps the first line
# of each run of equal first seven characters (trailing blanks dropped), then
# the same renames. Run it in the station directory.
export LC_ALL=C
awk '
{ sub(/\r$/, ""); l = $0 }
index(l, ".") == 0 || index(l, ",") > 0 { if (l != "") print l "\r" >> "PELMOR.REJ"; next }
length(l) > 10 {
  b = index(l, " ")
  if (b == 0) { print l "\r" >> "PELMOR.REJ"; next }
  after = substr(l, b, 20); sub(/^ +/, "", after)
  if (substr(after, 1, 1) != ".") { print l "\r" >> "PELMOR.REJ"; next }
}
{
  # The call sign and the blank after it: digits, upper-case letters and the
  # marks from blank to "9" only, at least one digit, no "-" at its end.
  b = index(l, " "); cs = substr(l, 1, b)
  if (b == 0 || cs !~ /^[ -9A-Z]*$/ || cs !~ /[0-9]/ || (b > 1 && substr(l, b - 1, 1) == "-")) {
    print l "\r" >> "PELMOR.REJ"; next
  }
  print l
}' HLOOKUP.QX | sort | awk '
{ sub(/ +$/, ""); k = substr($0, 1, 7); if (k != prev) print $0 "\r"; prev = k }' > HLOOKUP.NEW || exit 1
if [ -f HLOOKUP.OLD ]; then mv -f HLOOKUP.QX HLOOKUP.OLD; fi
mv -f HLOOKUP.NEW HLOOKUP.QX
