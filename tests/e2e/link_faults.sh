#!/usr/bin/env bash
# Link faults end to end: the real vokpc in tmux, the organiser emulator
# behind a relay pty that can spoil the line. One fault per run of this
# script, for each transfer (a full send, a send of the changes, a
# backup, a restore, the unattended erase):
#   corrupt  1% of the bytes spoiled in each direction
#   nak      a NAK storm: twenty lines in a row refused
#   silent   the organiser falls silent after six lines
#   close    the organiser closes the line after six lines, and the
#            program's pty closes with it (no resend then)
#   babble   the line never pauses: a byte every millisecond besides the
#            organiser's
# Every transfer ends within its budget with a final message (or, for the
# erase, an exit status), and what the organiser holds agrees with what the
# program was told: a success means the organiser holds exactly the cards;
# a failure leaves only cards of the file there, and sending again on a
# sound line (in the same program) completes without a card lost or
# doubled.
#
# Usage: link_faults.sh BUILD_DIR SOURCE_DIR FAULT[-TRANSFER...]
set -euo pipefail
build=$(cd "$1" && pwd)
src=$(cd "$2" && pwd)
# FAULT, or FAULT-OP-OP... for some of the transfers only.
fault=${3%%-*}
if [ "$3" != "$fault" ]; then ONLY=$(echo "${3#*-}" | tr - ' '); fi

for tool in tmux python3; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool missing"; exit 77; }
done

work=$(mktemp -d /tmp/vokpc-e2e-faults.XXXXXX)
sock="vokpc-faults-$fault-$$"
org_pid="" relay_pid=""
stop_organiser() {
  if [ -n "$org_pid" ]; then kill "$org_pid" 2>/dev/null || true; wait "$org_pid" 2>/dev/null || true; fi
  org_pid=""
}
cleanup() {
  end_tmux || true
  stop_organiser
  if [ -n "$relay_pid" ]; then kill "$relay_pid" 2>/dev/null || true; wait "$relay_pid" 2>/dev/null || true; fi
  [ -n "${KEEP_WORK:-}" ] || rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/prog" "$work/data"
cp "$build"/MSGS.UK "$work/prog/"
home="$work/prog"
source "$src/tests/support/e2e.bash"
state="$work/state"
compare="python3 $src/tests/e2e/link_state.py"
failures=0
fail() { echo "FAIL ($fault): $*"; failures=$((failures + 1)); }

case $fault in
  corrupt) relay_args=(--corrupt 0.01 --seed 16) org_args=() ;;
  nak) relay_args=() org_args=(--answer 'line#4*20=nak') ;;
  silent) relay_args=() org_args=(--silent-after 6) ;;
  close) relay_args=(--hang-up-with-peer) org_args=(--close-after 6) ;;
  babble) relay_args=(--babble) org_args=() ;;
  *) echo "unknown fault $fault"; exit 2 ;;
esac

# The emulator, with the fault's switches unless "sound"; KEEP=1 keeps its
# state. The relay finds it through the path file.
start_organiser() {
  stop_organiser
  [ "${KEEP:-0}" = 1 ] || rm -rf "$state"
  local args=("${org_args[@]}")
  [ "${1:-}" = sound ] && args=()
  rm -f "$work/peer"
  "$build/vokorg" --state "$state" --path-file "$work/peer" "${args[@]}" >>"$work/vokorg.out" 2>&1 &
  org_pid=$!
  for _ in $(seq 100); do [ -s "$work/peer" ] && break; sleep 0.05; done
  [ -s "$work/peer" ] || { echo "FAIL: vokorg did not start"; cat "$work/vokorg.out"; exit 1; }
}

# The relay the program's line goes through for the whole run; spoiling
# only while the fault is on (the sound retry runs through a relay without
# it). It takes the first organiser the path file names, so the one still
# running goes first, with its path file: the relay would take it and,
# when it is replaced, lose the line with it (with --hang-up-with-peer the
# program's line too, before the transfer has even started), and an old
# path may name a pty that is now someone else's.
start_relay() {
  stop_organiser
  rm -f "$work/peer"
  if [ -n "$relay_pid" ]; then kill "$relay_pid" 2>/dev/null || true; wait "$relay_pid" 2>/dev/null || true; fi
  rm -f "$work/line"
  local args=("${relay_args[@]}")
  [ "${1:-}" = sound ] && args=()
  python3 "$src/tests/e2e/line_relay.py" --peer-file "$work/peer" --path-file "$work/line" \
    "${args[@]}" --log "$work/relay.log" &
  relay_pid=$!
  for _ in $(seq 100); do [ -s "$work/line" ] && break; sleep 0.05; done
  ln -sf "$(cat "$work/line")" "$work/COM1"
}

start_program() {
  rm -f "$work/exit"
  end_tmux
  tmux -L "$sock" new-session -d -x 80 -y 25 -e TERM=xterm-256color \
    "cd '$work/data' && VOKPC_HOME='$home' VOKPC_COM1='$work/COM1' VOKPC_COM2=/nonexistent \
     VOKPC_COM3=/nonexistent VOKPC_COM4=/nonexistent '$build/vokpc' /np $*; \
     echo EXIT=\$? > '$work/exit'; sleep 60"
}
shot() { tmux -L "$sock" capture-pane -p 2>/dev/null || true; }
main_menu() { to_main_menu "[F9] - Quit" >/dev/null; }

# Waits up to $1 seconds for the transfer to end: the main menu alone on
# the screen again. Every screen line seen meanwhile goes to $work/seen.
menu_alone() {
  printf '%s\n' "$1" | grep -qF "[F9] - Quit" &&
    [ "$(printf '%s\n' "$1" | grep -v 'PDA Link' | grep -c '\* \* ')" -eq 1 ]
}
transfer_ends() {
  local budget=$1 start=$SECONDS started=0
  : >"$work/seen"
  while [ $((SECONDS - start)) -lt "$budget" ]; do
    local screen
    screen=$(shot)
    printf '%s\n' "$screen" >>"$work/seen"
    # The transfer shows first (on a loaded machine that takes a while).
    menu_alone "$screen" || started=1
    if [ $started = 1 ] && menu_alone "$screen"; then
      took=$((SECONDS - start))
      return 0
    fi
    # The question after a send: the marks stay. Asked whether to try
    # again after a failure: no, the transfer ends there.
    if printf '%s\n' "$screen" | grep -qF -e "$unmark_question" -e "$again_question"; then keys n; fi
    # A final message waits for Space; the pause also ends by itself.
    sleep 0.3
  done
  echo "transfer did not end within $budget s"
  shot
  return 1
}
seen() { grep -qF -- "$1" "$work/seen"; }
# A success text in its singular or plural form (message n and n + 1).
seen_either() { seen "$(message_part "$1")" || seen "$(message_part $(($1 + 1)))"; }

# The final texts of a failed transfer.
failure_seen() {
  local n
  for n in 38 46 47 48 177 179 185 193 194 204 206 209 210 214 215; do
    seen "$(message_part $n)" && return 0
  done
  # The port gone (its text wraps on the screen: its first words).
  seen "$(message 400 | sed 's/^[^)]*) //; s/:.*//')"
}

# The failed transfer met the fault: the organiser of the run saw the
# program's lines, and fell silent or closed the line when told to. A
# failure before that (a port that cannot be opened) proves nothing. The
# organiser writes its whole log as it ends.
fault_met() {
  local run
  stop_organiser
  run=$(awk '/^START/ { run = "" } { run = run $0 "\n" } END { printf "%s", run }' "$state/log.txt")
  grep -q '^RX ' <<<"$run" || return 1
  case $fault in
    silent) grep -q '^INFO silent from now on' <<<"$run" ;;
    close) grep -q '^INFO line closed' <<<"$run" ;;
  esac
}
# What the program showed and the organiser logged, for a failure.
evidence() {
  echo "  screens:"
  awk '!seen[$0]++' "$work/seen" | grep -v '^║ *║$' | sed 's/^/    /' | tail -n 40
  echo "  organiser:"
  tail -n 20 "$state/log.txt" 2>/dev/null | sed 's/^/    /'
}
fail_with_evidence() { fail "$@"; evidence; }

# Sending again on a sound line in the same program: it must complete and
# leave exactly the cards of the file.
resend_sound() {
  local file=$1 marks=$2 success=$3 attempt
  # A closed line stays closed for this program.
  [ "$fault" != close ] || return 0
  KEEP=1 start_organiser sound
  kill -USR1 "$relay_pid"
  # On a loaded machine the relay can miss an answer's few ticks even on a
  # sound line: a second try, as a user would; the end state is what counts.
  for attempt in 1 2; do
    keys M-u
    # After a failed send of the changes the program may send all cards.
    if transfer_ends 90 && { seen_either "$success" || seen_either 195; }; then
      $compare index "$work/data/$file" "$state" "$marks" || fail "$4: after the sound resend the organiser differs"
      echo "  $4: the sound resend completed after $took s (attempt $attempt)"
      return 0
    fi
  done
  fail_with_evidence "$4: the sound resend did not complete"
}

cp "$src/tools/demo/DEMO.VOK" "$work/data/DEMO.VOK"
sed -e 's/^[+*-]\(0[0-9]\{4\}\)\r$/\1\r/' "$src/tools/demo/DEMO.VOK" >"$work/data/PLAIN.VOK"
cp "$work/data/PLAIN.VOK" "$work/PLAIN.orig"
start_relay
unmark_question=$(message_part 285)
again_question=$(message 1 | sed 's/.*\\n//; s/ *$//')

# 1. A full send of twelve plain cards to an empty organiser.
op_send() {
  start_organiser
  start_program PLAIN.VOK
  main_menu
  keys M-u
  if transfer_ends 300; then
    fault_took=$took
    if seen_either 195; then
      $compare index "$work/data/PLAIN.VOK" "$state" "." || fail "send: success, but the organiser differs"
      result=success
    elif failure_seen; then
      fault_met || fail_with_evidence "send: the failure came before the fault"
      $compare index-within "$work/data/PLAIN.VOK" "$state" "." || fail "send: a card the file does not hold"
      result=failure
      resend_sound PLAIN.VOK "." 195 send
    else
      fail_with_evidence "send: ended without a final message"; result=none
    fi
    echo "  send: $result after $fault_took s"
  else
    fail_with_evidence "send did not end"
  fi
}

# 2. The changes: card 3 changed and selected, card 4 marked for deletion,
# on an organiser that holds the file (sent on a sound line first).
op_changes() {
  start_relay sound
  start_organiser sound
  start_program PLAIN.VOK
  main_menu
  keys M-u
  { transfer_ends 60 && seen_either 195; } || fail "changes: the sound first send failed"
  sed -i -e 's/^CHEN WEI|/CHEN WEI JUNIOR|/' -e 's/^00003\r$/+00003\r/' -e 's/^00004\r$/-00004\r/' \
    "$work/data/PLAIN.VOK"
  grep -q '^+00003' "$work/data/PLAIN.VOK" || fail "changes: the file was not changed"
  # The first program goes before its line: it must not see the new one.
  end_tmux
  start_relay
  KEEP=1 start_organiser
  start_program PLAIN.VOK
  main_menu
  keys M-u
  if transfer_ends 300; then
    fault_took=$took
    # When a spoiled line keeps the program from checking that the
    # organiser holds the file, it sends all cards instead: the organiser
    # must then hold them all.
    if seen_either 197 || seen_either 195; then
      $compare index "$work/data/PLAIN.VOK" "$state" ".+" || fail "changes: success, but the organiser differs"
      result=success
    elif failure_seen; then
      fault_met || fail_with_evidence "changes: the failure came before the fault"
      result=failure
      resend_sound PLAIN.VOK ".+" 197 changes
    else
      fail_with_evidence "changes: ended without a final message"; result=none
    fi
    echo "  changes: $result after $fault_took s"
  else
    fail_with_evidence "changes did not end"
  fi
  cp "$work/PLAIN.orig" "$work/data/PLAIN.VOK"
}

# 3. A backup of 30 cards into the twelve: what the program says it added is
# what its store shows, and the organiser's backup area stays as it was.
op_backup() {
  rm -rf "$state"; mkdir -p "$state"
  for i in $(seq 1 30); do
    printf '%05d\tBACKUP CARD %03d\\n%d HIGH STREET\\nTOWN\\n\\n\\n0100 %03d\\nHOME\\n\\n\\n\\n\n' "$i" "$i" "$i" "$i"
  done >"$state/backup.txt"
  cp "$state/backup.txt" "$work/backup.orig"
  KEEP=1 start_organiser
  start_program PLAIN.VOK
  main_menu
  keys M-b
  if transfer_ends 150; then
    cards=$(shot | sed -n 's/.* \([0-9]*\) cards\( marked\)\{0,1\} ║$/\1/p' | head -n 1)
    # Frames the organiser saw acknowledged, and frames it sent: every
    # acknowledged one is in the store, nothing else came in.
    read -r acked offered < <(awk '/^TX FRAME/ { f = $3; sent[f] = 1 }
      /^RX ACK/ && f != "" { acked[f] = 1 }
      END { print length(acked), length(sent) }' "$state/log.txt")
    local added=$((cards - 12))
    [ "$added" -ge "$acked" ] && [ "$added" -le "$offered" ] ||
      fail "backup: $added cards added to the store, the organiser saw $acked of $offered acknowledged"
    if seen "$(message_part 218 | sed 's/ *$//')"; then
      local said
      said=$(grep -o '[0-9]* new cards added' "$work/seen" | tail -n 1 | cut -d' ' -f1)
      [ "$said" = "$added" ] || fail "backup: said $said cards added, the store shows $added"
      result="success ($added added, $acked of $offered acknowledged)"
    elif failure_seen; then
      fault_met || fail_with_evidence "backup: the failure came before the fault"
      result="failure ($added added, $acked of $offered acknowledged)"
    else
      fail_with_evidence "backup: ended without a final message"; result=none
    fi
    python3 - "$work/backup.orig" "$state/backup.txt" <<'PY' || fail "backup: the organiser's backup area changed"
import sys
def texts(p):
    return sorted(l for l in open(p, encoding="latin-1").read().splitlines() if l and not l.startswith("#"))
sys.exit(0 if texts(sys.argv[1]) == texts(sys.argv[2]) else 1)
PY
    echo "  backup: $result after $took s"
  else
    fail_with_evidence "backup did not end"
  fi
}

# 4. A restore of the demo's P cards: a success leaves exactly them in the
# backup area, a failure only some of them.
op_restore() {
  rm -rf "$state"
  KEEP=1 start_organiser
  start_program DEMO.VOK
  main_menu
  keys M-e
  if screen_has "$(message_part 286)" >/dev/null 2>&1; then keys n; fi
  if transfer_ends 300; then
    if seen_either 211; then
      $compare backup "$state" "$work/data/DEMO.VOK" "*" || fail "restore: success, but the backup area differs"
      result=success
    elif failure_seen; then
      fault_met || fail_with_evidence "restore: the failure came before the fault"
      $compare backup-within "$state" "$work/data/DEMO.VOK" "*" || fail "restore: a card the file does not hold"
      result=failure
    else
      fail_with_evidence "restore: ended without a final message"; result=none
    fi
    echo "  restore: $result after $took s"
  else
    fail_with_evidence "restore did not end"
  fi
}

# 5. The unattended erase: status 0 only with the index emptied.
op_erase() {
  rm -rf "$state"
  KEEP=1 start_organiser sound
  printf '00001\tOLD CARD\n' >"$state/cards.txt"
  KEEP=1 start_organiser
  start=$SECONDS
  start_program /z
  for _ in $(seq 600); do [ -f "$work/exit" ] && break; sleep 0.2; done
  if [ -f "$work/exit" ]; then
    status=$(sed -n 's/^EXIT=//p' "$work/exit")
    stop_organiser
    count=$($compare count "$state" cards.txt)
    if [ "$status" = 0 ]; then
      [ "$count" -eq 0 ] || fail "erase: status 0 with $count cards left"
    fi
    echo "  erase: status $status after $((SECONDS - start)) s, $count cards left"
  else
    fail "erase: the program did not end"
  fi
}

# ONLY (a list of transfers) runs some of them.
for op in send changes backup restore erase; do
  if [ -z "${ONLY:-}" ] || [[ " $ONLY " == *" $op "* ]]; then
    start_relay
    "op_$op"
  fi
done

cat "$work/relay.log" 2>/dev/null | tail -n 3
[ "$failures" -eq 0 ] || exit 1
echo "PASS: link faults ($fault)"
