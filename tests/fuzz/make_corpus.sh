#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Writes the seed corpora under tests/fuzz/corpus from the example station
# and callbook files, in each target's input layout (see its body). Run it
# again when those files change; the inputs of findings (named found-*) stay.
set -euo pipefail
cd "$(dirname "$0")"
ex=../../examples
sep=$'\n~~~~\n'
for t in harvest settings pelmor_line reconcile callbook_import; do
  mkdir -p "corpus/$t"
  find "corpus/$t" -name 'seed-*' -delete
done

# harvest: a flag byte (header limit, UD), then messages.
msgs=""
for m in "$ex"/station/MAIL/*.MSG; do
  printf '\x00%s' "$(cat "$m")" > "corpus/harvest/seed-$(basename "$m" .MSG)"
  msgs+="$sep$(cat "$m")"
done
printf '\x80%s' "${msgs#"$sep"}" > corpus/harvest/seed-all-ud
printf '\x03R:940215/1200 @:N0XYZ.#NCA.CA.USA.NA #:1234\r\nR:940215/1200 5678@N0ABC.#SFLA.FL.USA.NA\r\nR:1 @:N0XYZ.\r\n' \
  > corpus/harvest/seed-forms

# settings: PARMS.QX, LAST.HDR, the command tail, UPDATE.NOT.
printf '%s%s%s%sUD R1200 O S%sN0ABC\r\nN0XYZ\r\n' "$(cat "$ex"/station/PARMS.QX)" "$sep" \
  "$(cat "$ex"/station/LAST.HDR)" "$sep" "$sep" > corpus/settings/seed-example
printf 'msg_dir = c:\\mail\\\r\nQX_SIGN=A1A\r\nQX_SIGN=B2B\r\n;TOVRIN_DIR=X\\\r\n%s1234,25000%sR%s' "$sep" "$sep" "$sep" \
  > corpus/settings/seed-edges

# pelmor_line: a flag byte (date mode, purge), then one line.
i=0
while IFS= read -r line; do
  i=$((i + 1))
  printf '%s%s' "$(printf "\\x0$((i % 5))")" "${line%$'\r'}" > "corpus/pelmor_line/seed-example-$i"
done < "$ex"/station/HLOOKUP.QX
printf '\x0aN0XYZ       .#REGION.ST.USA.NA 940512' > corpus/pelmor_line/seed-purge

# reconcile: "fault|place|tail", the lookup file, then messages.
station="$(cat "$ex"/station/HLOOKUP.QX)$sep${msgs#"$sep"}"
printf '00||UD S%s%s' "$sep" "$station" > corpus/reconcile/seed-example
printf '00|NEWINGTON CT|%s%s' "$sep" "$station" > corpus/reconcile/seed-located
printf '00P||UD S%s%s' "$sep" "$station" > corpus/reconcile/seed-places
printf '00P||%s%s%sR:090209/0128Z 23098@N9PMO.#SEWI.WI.USA.NOAM [Racine, WI] FBB7.00i\r\nR:1 @:PD0LPM.FRL.EURO.NLD #:1 [Joure]\r\n' \
  "$sep" "$(cat "$ex"/station/HLOOKUP.QX)" "$sep" > corpus/reconcile/seed-bracketed-places
printf '00P6||UD%s%s' "$sep" "$station" > corpus/reconcile/seed-long-lookup
printf '40-9||%s%s' "$sep" "$station" > corpus/reconcile/seed-long-lookup-read-fails
for fault in 12 20 30 40 50 60 70 80; do
  printf '%s||UD%s%s' "$fault" "$sep" "$station" > "corpus/reconcile/seed-fault-$fault"
done

# callbook_import: an even byte and EN.dat, HD.dat; an odd byte and an ISED file.
printf '\x00%s%s%s' "$(cat "$ex"/callbook/EN.dat)" "$sep" "$(cat "$ex"/callbook/HD.dat)" > corpus/callbook_import/seed-fcc
printf '\x01%s\r\n%s\r\n' \
  'callsign;first_name;surname;address_line;city;prov_cd;postal_code;qual_a;qual_b;qual_c;qual_d;qual_e;club_name;club_name_2;club_address;club_city;club_prov_cd;club_postal_code' \
  "VE2ABC;Jean;Tremblay;1 rue Principale;Montréal;QC;H2X1Y4;A;B;;D;;;;;;;" > corpus/callbook_import/seed-ised
