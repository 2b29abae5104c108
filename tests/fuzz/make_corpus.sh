#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Writes the seed corpora under tests/fuzz/corpus from the example station
# and callbook files, in each target's input layout (see its body). Run it
# again when those files change; the inputs of findings (named found-*) stay.
set -euo pipefail
cd "$(dirname "$0")"
ex=../../examples
sep=$'\n~~~~\n'
for t in harvest settings pelmor_line reconcile callbook_import store; do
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

# store: a flag byte (the kind in its low two bits: FBB, BPQ, BCM, JNOS; the
# last message number above 2 in the rest), then files: path, line end, bytes.
r1='R:261028/2045Z 45789@GB7NDH.#74.GBR.EURO LinBPQ6.0.25'
r2='R:261028/2045Z 562@MM0MQN.#72.GBR.EURO LinBPQ6.0.25'
printf '\x20mail1/m_000011.mes\n%s\n%s\nbody\n%smail2/m_000012.mes\n%s\r\nlocal\r\n%sdirmes.sys\n\x01\x02' \
  "$r1" "$r2" "$sep" "$r1" "$sep" > corpus/store/seed-fbb
printf '\x21m_000011.mes\nMID: 6301T7MM0MQN\r\nBody: 352\r\n\r\n%s\r\n%s\r\n%sm_000012.mes\n%s\r\n' \
  "$r1" "$r2" "$sep" "$r2" > corpus/store/seed-bpq
printf '\x02info/ALL/0H10000\nALL < N0ABC @WW\n...\n \nsubject\n%s\n%sinfo/ALL/ZCVNTT0\na\nb\nc\nd\n%s\n%sinfo/ALL/list.bcm\n\x00' \
  "$r1" "$sep" "$r2" "$sep" > corpus/store/seed-bcm
jnos() { printf 'From n0abc Sat Jan  2 10:00:00 2027\nReceived: from n0abc by N0SYS (JNOS2.0) with SMTP\n\tid AA%s ; Sat, 02 Jan 2027\nSubject: x\n\n%s\n' "$1" "$2"; }
printf '\x03sysop.txt\n%s\n%s\n%sham/radio.txt\n%s\n%ssysop.ind\n\x00\x01' "$(jnos 11 "$r1")" "$(jnos 13 "$r2")" "$sep" \
  "$(jnos 12 "$r2")" "$sep" > corpus/store/seed-jnos
