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

# Paths: the directories stay as given, only the name is matched blind to case.
mkdir -p gen sub run
cp BOOK.CSV gen/x.csv
cp BOOK.CSV sub/IN.CSV
(cd run && "$conv" ../gen/X.CSV rel </dev/null >/dev/null)
check "relative input path" "$([ $? = 0 ] && [ -e run/rel.VOK ] && echo 0 || echo 1)"
"$conv" "$work/gen/x.csv" abs </dev/null >/dev/null
check "absolute input path" "$([ $? = 0 ] && [ -e abs.VOK ] && echo 0 || echo 1)"
"$conv" sub/in.csv insub </dev/null >/dev/null
check "input in a subdirectory" "$([ $? = 0 ] && [ -e insub.VOK ] && echo 0 || echo 1)"

# Names the main program could not take: refused with a message, status 1.
for bad in DIR.CSV/ NINELETTR toolong/ABCDEFGHI.CSV; do
    out=$("$conv" BOOK.CSV "$bad" </dev/null)
    check "name $bad refused" "$([ $? = 1 ] && printf '%s' "$out" | grep -q 'is not a card file name' && echo 0 || echo 1)"
done
check "no hidden .VOK written" "$([ ! -e DIR.CSV/.VOK ] && [ ! -e .VOK ] && echo 0 || echo 1)"

# An output that is a directory, an input that cannot be read: a message
# naming the reason, status 1.
mkdir -p ISDIR.VOK
out=$("$conv" BOOK.CSV ISDIR </dev/null)
check "output a directory" "$([ $? = 1 ] && printf '%s' "$out" | grep -q 'cannot be written' && echo 0 || echo 1)"
out=$(VOKPC_TEST_FILE_FAULT=fail:1 "$conv" BOOK.CSV unread </dev/null)
check "unreadable input" "$([ $? = 1 ] && printf '%s' "$out" | grep -q 'BOOK.CSV cannot be read (Input/output error)' && echo 0 || echo 1)"
out=$(VOKPC_TEST_FILE_FAULT=fail:3 "$conv" BOOK.CSV unwrit </dev/null)
check "unwritable output" "$([ $? = 1 ] && printf '%s' "$out" | grep -q 'unwrit.VOK cannot be written' && echo 0 || echo 1)"

# Past 2048 records the rest is counted, not written: the card file opens whole.
for ((i = 0; i < 2051; i++)); do printf '"N%d","","","","","","","1","","","","","","","","","","","","","",""\r\n' "$i"; done > MANY.CSV
out=$("$conv" MANY.CSV many </dev/null)
check "2048 cards at most" "$([ "$(grep -c '^0' many.VOK)" = 2048 ] && echo 0 || echo 1)"
check "left out counted" "$(printf '%s' "$out" | grep -q '3 more records left out: a card file holds at most 2048' && echo 0 || echo 1)"

# A failure of each kind (I/O error, disk full, access refused) or a kill at
# each file call of the output: the card file is the old one or the new one
# whole, a stale snapshot goes only with the old file, and a failure is
# reported with its reason.
"$conv" BOOK.CSV new </dev/null >/dev/null
cp new.VOK new.ref
printf '00001\r\nOLD||||||||||\r\n00001\x1a' > old.ref
rm -f trace
cp old.ref new.VOK; echo stale > new.BIN
VOKPC_TEST_FILE_TRACE="$work/trace" "$conv" BOOK.CSV new rep.txt force </dev/null >/dev/null
calls=$(wc -l < trace)
check "output file calls counted" "$([ "$calls" -ge 8 ] && echo 0 || echo 1)"
broken=0
for ((n = 1; n <= calls; n++)); do
    for plan in fail:$n:eio fail:$n:enospc fail:$n:eacces kill:$n; do
        mode=${plan%%:*}
        cp old.ref new.VOK; echo stale > new.BIN; rm -f VK\$*
        out=$(VOKPC_TEST_FILE_FAULT=$plan "$conv" BOOK.CSV new rep.txt force </dev/null 2>&1)
        status=$?
        if cmp -s new.VOK new.ref; then state=new; elif cmp -s new.VOK old.ref; then state=old; else state=broken; fi
        [ -e new.BIN ] && bin=stale || bin=none
        echo "  $plan at $(sed -n "${n}p" trace | cut -d' ' -f2): status $status, file $state, snapshot $bin"
        case "$mode/$state/$bin/$status" in
            fail/old/stale/1 | fail/new/none/[02] | kill/old/stale/137 | kill/old/none/137 | kill/new/none/137) ;;
            *) broken=$((broken + 1)) ;;
        esac
        case "$plan" in
            *:eio) reason='Input/output error' ;;
            *:enospc) reason='No space left on device' ;;
            *:eacces) reason='Permission denied' ;;
        esac
        if [ "$mode" = fail ] && [ "$status" = 1 ] && ! printf '%s' "$out" | grep -q "cannot.*($reason)"; then
            echo "    not reported with its reason: $out"
            broken=$((broken + 1))
        fi
    done
done
check "old or new file at every fault" "$([ "$broken" = 0 ] && echo 0 || echo 1)"

# Asking for the names on a terminal: the result stands below the prompts,
# the banner is left whole.
if command -v tmux >/dev/null; then
    sock="vokconv-$$"
    tmux -L "$sock" new-session -d -x 80 -y 25 -e TERM=xterm-256color "cd '$work' && '$conv'; sleep 10"
    # Each answer waits for its prompt, and the screen for the result: fixed
    # pauses were too short on a loaded machine.
    pane_shows() {
        for _ in $(seq 100); do
            tmux -L "$sock" capture-pane -p | grep -q "$1" && return 0
            sleep 0.1
        done
        return 1
    }
    pane_shows 'File Name: \[ ' || echo "    no name prompt"
    tmux -L "$sock" send-keys BOOK.CSV Enter
    pane_shows 'Vokard File Name: \[ ' || echo "    no card-file prompt"
    tmux -L "$sock" send-keys NEWCONV Enter
    pane_shows 'records written to file' || echo "    no result"
    screen=$(tmux -L "$sock" capture-pane -p)
    tmux -L "$sock" kill-server
    check "banner left whole" "$(printf '%s\n' "$screen" | grep -qx '     \*\* Quibron PDA Address Book to Vokard File Converter (V1.0) \*\*' && echo 0 || echo 1)"
    check "result on its own line" "$(printf '%s\n' "$screen" | grep -qx ' 2 records written to file NEWCONV.VOK.' && echo 0 || echo 1)"
fi

echo "$passes passed, $failures failed"
[ "$failures" = 0 ] || exit 1
command -v tmux >/dev/null || { echo "SKIP: tmux missing, the prompts on a terminal were not checked"; exit 77; }
