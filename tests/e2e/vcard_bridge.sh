#!/usr/bin/env bash
# The vCard bridge against outside readers and writers: twenty cards go out
# as vCards, python3-vobject reads every field back, and khard and abook read
# them and write them again, and the converter turns their files into the
# same cards. Skipped where those programs are not installed.
set -euo pipefail
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
for tool in abook khard; do
  command -v $tool >/dev/null || { echo "SKIP: $tool not installed"; exit 77; }
done
/usr/bin/python3 -c 'import vobject' 2>/dev/null || { echo "SKIP: python3-vobject"; exit 77; }

# Labels and their order as abook keeps them: home, work, fax, mobile.
labels=(HOME WORK FAX MOBILE)
: > CARDS.VOK
for i in $(seq 1 20); do
  n1=$(( i % 4 )); n2=$(( (n1 + 1) % 4 ))
  [ $n2 -lt $n1 ] && { t=$n1; n1=$n2; n2=$t; }
  line3=""; [ $((i % 3)) -ne 0 ] && line3="FLAT $i"
  line5=""; [ $((i % 4)) -eq 1 ] && line5="UNITED KINGDOM"
  third=""; thirdlabel=""
  if [ $n2 -lt 3 ] && [ $((i % 2)) -eq 0 ]; then third="0171 555 $((1000 + i))"; thirdlabel=MOBILE; fi
  printf '%05d\r\nSMITH%d, JOHN|%d HIGH ST|%s|LONDON SW1A %dAA|%s|0123 456 %03d|%s|07700 900 %03d|%s|%s|%s\r\n' \
    "$i" "$i" "$i" "$line3" "$i" "$line5" "$i" "${labels[$n1]}" "$i" "${labels[$n2]}" "$third" "$thirdlabel" >> CARDS.VOK
done
fields() { grep -v '^[0-9]' "$1" | tr -d '\r'; }

"$build/vokconv" --to-vcard CARDS.VOK out.vcf >/dev/null

# python3-vobject reads what the bridge writes.
/usr/bin/python3 - out.vcf > vobject.txt <<'PY'
import sys, vobject
words = {'home': 'HOME', 'work': 'WORK', 'cell': 'MOBILE', 'fax': 'FAX'}
for card in vobject.readComponents(open(sys.argv[1], encoding='utf-8').read()):
    lines = card.adr.value.street.split('\n') if 'adr' in card.contents else []
    lines += [''] * (4 - len(lines))
    tels = []
    for tel in card.contents.get('tel', []):
        tels += [tel.value, ' '.join(words[t.lower()] for t in tel.params.get('TYPE', []) if t.lower() in words)]
    tels += [''] * (6 - len(tels))
    print('|'.join([card.fn.value] + lines + tels))
PY
diff <(fields CARDS.VOK) vobject.txt

# khard reads every card, name and number.
mkdir -p book cfg
(cd book && csplit -s -z -f card -b '%02d.vcf' ../out.vcf '/^BEGIN:VCARD/' '{*}')
mkdir -p khard-back
cat > cfg/khard.conf <<CONF
[addressbooks]
[[cards]]
path = $work/book
[[back]]
path = $work/khard-back
[general]
default_action = list
[contact table]
display = formatted_name
CONF
khard_phones=$(khard -c cfg/khard.conf phone --parsable | sort)
ours=$(fields CARDS.VOK | awk -F'|' '{for (i = 6; i <= 10; i += 2) if ($i != "") print $i "\t" $1}' | sort)
diff <(printf '%s\n' "$ours") <(printf '%s\n' "$khard_phones" | cut -f1,2)
# khard writes each card again (its own file, order and UID), and they come
# back whole.
for uid in $(sed -n 's/^UID:\([^\r]*\)\r*$/\1/p' book/*.vcf); do
  khard -c cfg/khard.conf copy -a cards -A back "uid:$uid" </dev/null >/dev/null
done
[ "$(ls khard-back | wc -l)" = 20 ]
cat khard-back/*.vcf > khard.vcf
"$build/vokconv" --from-vcard khard.vcf KHARD >/dev/null
diff <(fields CARDS.VOK | sort) <(fields KHARD.VOK | sort)

# abook reads the bridge's vCards, writes its own, and they come back whole.
abook --convert --informat vcard --infile out.vcf --outformat abook --outfile ab.book
abook --convert --informat abook --infile ab.book --outformat vcard --outfile abook.vcf
"$build/vokconv" --from-vcard abook.vcf BACK >/dev/null
diff <(fields CARDS.VOK) <(fields BACK.VOK)
[ "$(grep -c '^BEGIN:VCARD' abook.vcf)" = 20 ]
echo "vCard bridge: 20 cards through vobject, khard and abook and back intact"
