#!/usr/bin/env bash
# The converter end to end: its texts, prompts, exit statuses and the card
# file it writes. Usage: vokconv.sh BUILD_DIR SOURCE_DIR
set -u
build=$(cd "$1" && pwd)
conv="$build/vokconv"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
failures=0
passes=0

check() { # name, condition result
    if [ "$2" = 0 ]; then passes=$((passes + 1)); else echo "FAIL: $1"; failures=$((failures + 1)); fi
}

line() { # 22 quoted fields: name, then the rest as given
    local out="\"$1\"" i
    shift
    for ((i = 1; i < 22; i++)); do out+=",\"${1-}\""; shift || true; done
    printf '%s\r\n' "$out"
}

{
    line "Smith & Co" "x" "1 Main Rd" "" "" "Town" "AB1" "0123-456" "Mobile & Car"
    line "Jones" "" "" "" "" "" "" "" "" "999" "Work"
} > BOOK.CSV

# Two names: no banner, the screen result line, status 0.
out=$("$conv" book.csv cards.txt </dev/null)
check "status of a conversion" $?
check "result line" "$([ "$out" = $'\n 2 records written to file cards.VOK.' ] && echo 0 || echo 1)"
expected=$(printf '00001\r\nSMITH * CO|1 MAIN RD|||TOWN AB1|0123,456|MOBILE * C||||\r\n00002\r\nJONES|||||999|WORK||||\r\n')
check "card file written" "$([ "$(cat cards.VOK)" = "$expected" ] && echo 0 || echo 1)"

# An existing output: N declines with status 27 and leaves it alone.
cp cards.VOK before
out=$(printf 'n\n' | "$conv" BOOK.CSV CARDS 2>&1)
check "declined status" "$([ $? = 27 ] && echo 0 || echo 1)"
check "replace question" "$([ "$out" = $'\n File CARDS.VOK already exists. Replace it? (Y/N) N' ] && echo 0 || echo 1)"
check "declined leaves the file" "$(cmp -s before cards.VOK && echo 0 || echo 1)"

# Y replaces; other keys beep first. A stale snapshot beside it goes.
echo stale > cards.BIN
out=$(printf 'x\ny\n' | "$conv" BOOK.CSV cards)
check "replaced status" $?
check "beep before the answer" "$(printf '%s' "$out" | grep -q $'\a' && echo 0 || echo 1)"
check "stale snapshot removed" "$([ ! -e cards.BIN ] && echo 0 || echo 1)"

# Three names: the report file; a fourth replaces without asking.
"$conv" BOOK.CSV cards report.txt force </dev/null >screen.txt
check "forced status" $?
check "report line" "$([ "$(cat report.txt)" = $'2 records written to file cards.VOK.\r' ] && echo 0 || echo 1)"
check "nothing on screen" "$([ ! -s screen.txt ] && echo 0 || echo 1)"

# A missing input: status 2 and its text.
out=$("$conv" NOSUCH.CSV out </dev/null)
check "missing status" "$([ $? = 2 ] && echo 0 || echo 1)"
check "missing text" "$([ "$out" = $'\n\r File NOSUCH.CSV Does Not Exist\n\r' ] && echo 0 || echo 1)"

# Usage text and status 1; an empty name typed at the prompt: status 1.
out=$("$conv" "?" </dev/null)
check "usage status" "$([ $? = 1 ] && echo 0 || echo 1)"
check "usage text" "$(printf '%s' "$out" | grep -q 'Syntax: VOKCONV <PDA (CSV Format) File> <Vokard File>' && echo 0 || echo 1)"
out=$(printf '\n' | "$conv")
check "empty name status" "$([ $? = 1 ] && echo 0 || echo 1)"
check "banner and prompt" "$(printf '%s' "$out" | grep -q 'Please Enter the PDA (CSV Format) File Name: \[                             \]' && echo 0 || echo 1)"

# Names typed at the prompts.
out=$(printf '  BOOK.CSV\nTYPED\n' | "$conv")
check "typed names status" $?
check "typed names output" "$([ -e TYPED.VOK ] && echo 0 || echo 1)"

# A line of 20 fields ends the conversion.
{ line "A"; printf '"B","","","","","","","","","","","","","","","","","","",""\r\n'; line "C"; } > SHORT.CSV
out=$("$conv" SHORT.CSV short </dev/null)
check "short line ends" "$([ "$(grep -c '^0000' short.VOK)" = 1 ] && echo 0 || echo 1)"

# A report file that cannot be created: status 2, and the output is kept.
"$conv" BOOK.CSV rep "$work/no/such/dir/r.txt" </dev/null >/dev/null
check "report failure status" "$([ $? = 2 ] && echo 0 || echo 1)"
check "no temporary file left" "$([ ! -e VK\$CONV.TMP ] && echo 0 || echo 1)"

echo "$passes passed, $failures failed"
[ "$failures" = 0 ]
