#!/usr/bin/env bash
# The batch dial-out of the real vokpc against the organiser emulator's
# modem on a pty, with a dial list of three recipients: one that takes the
# whole card file, one whose label asks for cards 1 to 2 only, and one that
# never answers.
#  - from the command line through the launching script of the README (its
#    exit status and the run log), without a terminal of its own;
#  - a start time refused, and one a minute ahead shown on the idle screen
#    until it comes;
#  - from the menu, with an unsaved new card: the run takes its own dial
#    list, the user's cards are back before its last key, the run's log is
#    appended to the card file's;
#  - the program killed during a menu run: the next start takes the cards
#    back.
#
# Usage: batch_dial.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
src=$(cd "$2" && pwd)

# shellcheck source=lib/organiser_session.sh
. "$src/tests/e2e/lib/organiser_session.sh"
begin_session batch script
data=$work/data
fail() { echo "FAIL: $*"; shot | sed "s/^/  | /"; failures=$((failures + 1)); }
check() { if eval "$1"; then :; else fail "$2"; fi; }

# Cards of a card file, one "NAME|NUMBER|LABEL" argument each.
card_file() {
  local file=$1 n=0
  shift
  : >"$file"
  for c in "$@"; do
    n=$((n + 1))
    IFS='|' read -r name number label <<<"$c"
    printf '%05d\r\n%s|||||%s|%s||||\r\n' "$n" "$name" "$number" "$label" >>"$file"
  done
  printf '%05d\x1A' "$n" >>"$file"
}

card_file "$data/FRIENDS.VOK" 'ANNA|111|&' 'BERT|222|&1,2' 'CARL|333|&' 'DORA|444|HOME'
card_file "$data/LIST.VOK" 'EVA|111|&' 'FINN|222|&1,2' 'GUS|333|&'

# The emulator: 111 and 222 are remote organisers, 333 rings for ever.
start_modem() {
  rm -rf "$work/ra" "$work/rb"
  start_organiser --remote 111="$work/ra" --remote 222="$work/rb" --dial 333=silent
}
cards_of() { grep -vc '^#' "$1/cards.txt" 2>/dev/null || true; }

export VOKPC_HOME=$work/prog VOKPC_COM2=/nonexistent VOKPC_COM3=/nonexistent VOKPC_COM4=/nonexistent

wait_exit() {
  for _ in $(seq "$((${2:-30} * 5))"); do [ -f "$work/exit" ] && break; sleep 0.2; done
  grep -q "EXIT=$1\$" "$work/exit" 2>/dev/null
}

# --- From the command line, through the README's launching script ---------
start_modem
sed -n '/dial-out script: begin/,/dial-out script: end/p' "$src/README.md" | sed '1,2d;$d' | sed '$d' \
  >"$work/dialout.sh"
status=0
CARDS_DIR=$data VOKPC=$build/vokpc WHEN=00:00 VOKPC_COM1=$pty sh "$work/dialout.sh" /dt:1 \
  >"$work/dialout.out" 2>&1 || status=$?
log=$data/FRIENDS.LOG
check '[ "$status" = 3 ]' "the script reports a run with a failed recipient (status $status)"
check 'grep -q "dial-out done with errors:" "$work/dialout.out"' "the script names the errors"
check 'grep -q "ERROR: Passing the cards on to 333 failed" "$work/dialout.out"' \
  "the silent recipient is in the script's report"
check 'head -1 "$log" | grep -qF "/sr:&FRIENDS /u:P /t:00:00 /dt:1"' "the run log starts with the command line"
check 'grep -q "4 of 4 cards sent" "$log"' "the cards went to the local organiser first"
check 'grep -q "Connected with 111" "$log" && grep -q "Connected with 222" "$log"' "both remotes answered"
check 'grep -q "2 cards sent (cards 1 to 2)" "$log"' "the ranged recipient got cards 1 to 2"
check 'tail -1 "$log" | grep -q "Dial-out run finished. 2 errors"' "the last line counts the errors"
check '[ "$(cards_of "$work/ra")" = 4 ]' "the first remote holds the whole card file"
check '[ "$(cards_of "$work/rb")" = 2 ]' "the ranged remote holds cards 1 and 2 only"
check '[ "$(cards_of "$state")" = 4 ]' "the local organiser got the whole file back after the range"

# --- A start time that is no time, and one a minute ahead ----------------
start_vokpc FRIENDS "'/sr:&'" /t:25:00
check 'wait_exit 1' "a start time of 25:00 is refused with status 1"
check 'tail -1 "$log" | grep -q "ERROR: Start time 25:00 is no time"' "the refusal is in the run log"

# A minute ahead (two when the next one is about to begin, so the wait shows).
ahead=1
started=$(date +%s)
[ $((started % 60)) -gt 45 ] && ahead=2
when=$(date -d "@$((started + ahead * 60))" +%H:%M)
start_vokpc FRIENDS /u:P "/t:$when"
line_row() { shot | grep -n "Start at $when" | cut -d: -f1; }
if wait_for 10 "Start at $when, it is now "; then
  # The minute may turn between the start and the look.
  shown=$(shot | sed -n "s/.*Start at $when, it is now \([0-9:]*\).*/\1/p")
  check 'case $shown in "$(date -d "@$started" +%H:%M)"* | "$(date +%H:%M)"*) ;; *) false ;; esac' \
    "the idle screen shows the time now ($shown)"
  # The block moves every three seconds.
  first=$(line_row)
  second=$first
  for _ in $(seq 50); do
    second=$(line_row)
    [ -n "$second" ] && [ "$second" != "$first" ] && break
    sleep 0.2
  done
  check '[ -n "$second" ] && [ "$first" != "$second" ]' "the waiting line moves on the idle screen ($first, $second)"
else
  fail "the idle screen shows the start time and the time now"
fi
check 'wait_exit 0 130' "the scheduled run ends with status 0"
check '[ "$(date +%s)" -ge $(((started / 60 + ahead) * 60)) ]' "the run did not start before $when"
check '[ $(($(date +%s) - started)) -ge 5 ]' "the run waited"
check 'tail -1 "$log" | grep -q "4 of 4 cards sent"' "the scheduled run sent the cards"

# --- From the menu, with an unsaved new card --------------------------------
stop_organiser
start_modem
# Each key that opens a screen waits for it: keys sent ahead of a slow
# program arrive together, and an Esc with the key after it reads as Alt and
# that key.
step() { keys "$1"; wait_for 10 "$2" >/dev/null || fail "$1 did not lead to: $2"; }
new_card() {
  step F2 "[F2] - New card"
  step F2 "* * New card * *"
  keys "$1"
  for _ in 1 2 3 4 5; do keys Tab; done
  keys "$2"
  step C-j "* * Records * *"
  press Escape
  wait_for 10 "* * Main menu * *" >/dev/null || fail "Esc did not lead to the main menu"
}
# Answers each question on the screen once (y, a, Enter for a name) until
# the command $1 holds. A question stays on the screen while the work it
# started runs, so it is answered again only after a screen without it.
answer_until() {
  local asked answered=""
  for _ in $(seq 300); do
    eval "$1" && return 0
    asked=$(shot | grep -E '\(Y/N\)|\(M/A\)|Save as:' | sed -E 's/(\(Y\/N\)|\(M\/A\)|Save as:).*/\1/' || true)
    if [ -n "$asked" ] && [ "$asked" != "$answered" ]; then
      case ${asked##*$'\n'} in
        *"(Y/N)") press y || true ;;
        *"(M/A)") press a || true ;;
        *"Save as:") press Enter || true ;;
      esac
    fi
    answered=$asked
    sleep 0.2
  done
  return 1
}
menu_run() {
  step F5 "* * Organiser link * *"
  step F2 "* * Transfer * *"
  keys F4
  # The organiser's questions before the run: send the cards it lacks.
  answer_until 'shot | grep -qF "Dial list (card file):"' || fail "no dial list prompt"
  keys LIST
  step Enter "Message (may be empty):"
  keys HELLO
  step Enter "Start at (hh:mm"
  keys Enter
}
cp "$data/FRIENDS.VOK" "$work/friends.before"
start_vokpc FRIENDS /dt:1
wait_for 10 "4 cards" >/dev/null || fail "the card file opens with 4 cards"
new_card ZED 555
wait_for 5 "1 of 5 cards marked" >/dev/null || fail "the new card is in the store"
menu_run
check 'wait_for 90 "Press [Space]"' "the menu run ends with a key wait"
check '[ ! -e "$work/prog/\$MRU\$.BUF" ]' "the user's cards are back before the key wait"
check 'shot | grep -q "FRIENDS.VOK.*5 cards"' "the status line shows the user's card file again"
keys Space
check 'wait_for 5 "Dial-out from a dial list started"' "the run's log is shown"
press Escape
press Escape
press Escape
wait_for 10 "* * Main menu * *" >/dev/null || fail "three Esc lead back to the main menu"
check '[ ! -e "$data/\$MRU\$.LOG" ]' "the run's own log is gone"
check 'grep -q "Dial-out from a dial list started" "$log" && tail -1 "$log" | grep -q "Dial-out run finished"' \
  "the run's log is appended to the card file's"
check 'grep -q "HELLO" "$work/ra/messages.txt"' "the text message reached the first remote"
check 'cmp -s "$data/FRIENDS.VOK" "$work/friends.before"' "nothing was written over the card file"
# Quit, answering each question: send what the organiser lacks, save all.
keys F9
answer_until '[ -f "$work/exit" ]' || true
check 'wait_exit 0' "quit after the menu run"
check 'grep -q "ZED" "$data/FRIENDS.VOK"' "the unsaved new card was kept through the run and saved"

# --- Killed during a menu run: the next start takes the cards back --------
start_vokpc FRIENDS /dt:1
wait_for 10 "5 cards" >/dev/null || fail "the saved card file opens with 5 cards"
new_card YAN 666
menu_run
if wait_for 60 "GUS, 333"; then
  pane=$(tmux -L "$sock" list-panes -F '#{pane_pid}')
  kill -9 "$(pgrep -P "$pane" -f "$build/vokpc")"
fi
check 'wait_exit 137 10' "the program was killed during the run"
check '[ -e "$work/prog/\$MRU\$.BUF" ]' "an interrupted run leaves the user's cards in \$MRU\$.BUF"
start_vokpc
check 'wait_for 10 "Cards of an interrupted dial-out run taken back"' "the next start says it takes them back"
check '[ ! -e "$work/prog/\$MRU\$.BUF" ]' "and takes them"
check 'wait_for 10 "FRIENDS.VOK"' "the cards come back under their card file"
check 'wait_for 10 "6 cards"' "with the unsaved card"

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "batch dial-out: all checks passed"
