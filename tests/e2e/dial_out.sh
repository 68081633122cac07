#!/usr/bin/env bash
# Dial-out of the real vokpc, in tmux, against the organiser emulator's
# modem and remote organisers on a pty: a text message from the link menu, a
# pass-on from the send menu with its verdict and the remote log-in, a remote
# update of marked cards, and the unattended "/rs:" runs (a dial string, a
# refused pass-on, a card file whose '&' numbers are called) with their exit
# codes.
#
# Usage: dial_out.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
src=$(cd "$2" && pwd)

# shellcheck source=lib/organiser_session.sh
. "$src/tests/e2e/lib/organiser_session.sh"
begin_session dial python3
berlin="$work/berlin"
bonn="$work/bonn"

# The emulator with two remote organisers and the given switches, on fresh
# states (unless KEEP=1).
start_modem() {
  [ "${KEEP:-0}" = 1 ] || rm -rf "$berlin" "$bonn"
  start_organiser --remote 0301234="$berlin" --remote 0228="$bonn" "$@"
}

# Waits up to $1 seconds for the emulator's log to hold $2 lines with $3.
wait_log_count() {
  local end=$((SECONDS + $1))
  while [ $SECONDS -lt $end ]; do
    [ "$(grep -cF -- "$3" "$state/log.txt" 2>/dev/null)" -ge "$2" ] && return 0
    sleep 0.2
  done
  echo "not $2 times in the emulator's log within $1 s: $3"
  return 1
}

wait_log() { wait_log_count "$1" 1 "$2"; }

# The exit code of a run that ends by itself, within $1 seconds.
exit_code() {
  local end=$((SECONDS + $1))
  while [ $SECONDS -lt $end ]; do
    [ -s "$work/exit" ] && { sed 's/EXIT=//' "$work/exit"; return 0; }
    sleep 0.2
  done
  echo "none"
}

main_menu() { wait_for 15 "Main menu"; }

# A card file of three cards without marks, and a dial list of two
# recipients (one card with two numbers, one '&' label each way).
cp "$src/tools/demo/DEMO.VOK" "$work/data/DEMO.VOK"
{ sed -e 's/^[+*-]\(0[0-9]\{4\}\)\r$/\1\r/' "$src/tools/demo/DEMO.VOK" | head -6; printf '00004\032'; } \
  >"$work/data/PLAIN.VOK"
printf '00001\r\nBERLIN OFFICE|||||0301234|&WORK|0228|HOME|0228|&BONN\r\n00002\r\nNO DIAL MARK|||||0999|HOME||||\r\n00003\032' \
  >"$work/data/DIAL.VOK"
# The record numbers a state directory's card index holds, one line.
cards_in() {
  python3 - "$1/cards.txt" <<'EOF'
import sys
try:
    lines = open(sys.argv[1]).read().splitlines()
except FileNotFoundError:
    lines = []
print(" ".join(str(int(l.split("\t")[0])) for l in lines if l.strip() and l[0] != "#"))
EOF
}
pass_on() { wait_log "$1" "TX ACK (verdict: $2"; }

# From the main menu to the pass-on item, the number typed at its prompt.
pass_on_to() {
  keys o
  wait_for 10 "Send, pass on" && keys s
  wait_for 10 "Pass the cards on" && keys p
  wait_for 10 "Telephone number or card name" && keys "$1" Enter
}

# 1. A text message from the link menu: the remote keeps the text, and no
# cards are passed on.
start_modem --dial 0301234=connect:300
start_vokpc PLAIN.VOK
if main_menu; then
  keys o
  if wait_for 10 "Text message to a remote organiser"; then
    keys m
    keys "HELLO THERE" Enter
    wait_for 10 "Telephone number or card name" && keys 0301234 Enter
    # The result stays up only briefly: the emulator tells it.
    if wait_log 30 'RX MESSAGE "HELLO THERE" -> ACK'; then
      grep -q '^HELLO THERE$' "$berlin/messages.txt" || fail "message: not at the remote"
      [ -z "$(cards_in "$berlin")" ] || fail "message: cards were passed on"
    else
      fail "message: not sent"
    fi
  fi
fi
end_tmux
stop_organiser

# 2. A pass-on from the send menu: the cards go to the local organiser
# first, then the remote's verdict arrives and the PC logs it in.
start_modem --verdict 0301234=ack:1500
start_vokpc PLAIN.VOK
if main_menu; then
  if pass_on_to 0301234; then
    # The organiser does not hold this card file yet: send it all first.
    wait_for 20 "(Y/N)" && keys y
    if pass_on 60 0301234 && wait_log 20 'RX REMOTEPASSWORD'; then
      $compare index "$work/data/PLAIN.VOK" "$berlin" ".+*" || fail "pass-on: remote index differs"
      grep -q 'RX REMOTEPASSWORD.*-> ACK' "$state/log.txt" || fail "pass-on: log-in refused"
      grep -q 'RX CMD "SUD"' "$state/log.txt" || fail "pass-on: no SUD"
    else
      fail "pass-on: no verdict or log-in"
    fi
  fi
fi
end_tmux
stop_organiser

# 3. A remote update: the same organisers, card 1 marked for sending and
# card 3 for deletion; only those go, card by card.
KEEP=1 start_modem
sed -e '1s/^00001/+00001/' -e '5s/^00003/-00003/' "$work/data/PLAIN.VOK" >"$work/data/MARKED.VOK"
cp "$work/data/MARKED.VOK" "$work/data/PLAIN.VOK"
start_vokpc PLAIN.VOK
if main_menu; then
  if pass_on_to 0301234; then
    if wait_log_count 60 2 'RX REMOTEPASSWORD'; then
      grep -q 'RX CMD "DRR"' "$state/log.txt" || fail "update: no DRR"
      grep -q 'RX CMD "SRR"' "$state/log.txt" || { fail "update: no SRR"; grep -E "RX (CMD|DEL|SEND)" "$state/log.txt" | tail -12; }
      [ "$(grep -c 'RX CMD "SUD"' "$state/log.txt")" -eq 1 ] || fail "update: passed on in full"
      [ "$(cards_in "$berlin")" = "1 2" ] || fail "update: remote holds $(cards_in "$berlin"), not 1 2"
    else
      fail "update: no remote log-in"
    fi
  fi
fi
end_tmux
stop_organiser
sed -e 's/^[+*-]\(0[0-9]\{4\}\)\r$/\1\r/' "$work/data/MARKED.VOK" >"$work/data/PLAIN.VOK"

# 4. Unattended runs of "/rs:" and their exit codes.
run_unattended() { # expected code, the value, emulator switches...
  local expect=$1 value=$2
  shift 2
  start_modem "$@"
  start_vokpc PLAIN.VOK "/rs:$value"
  local code
  code=$(exit_code 120)
  [ "$code" = "$expect" ] || { fail "/rs:$value $*: exit $code, expected $expect"; shot; }
  end_tmux
  stop_organiser
}
run_unattended 0 0301234 --verdict 0301234=ack:1500
$compare index "$work/data/PLAIN.VOK" "$berlin" ".+*" || fail "/rs: dial string: remote index differs"
grep -q 'took the log-in' "$work/data/PLAIN.LOG" || fail "/rs: no log-in in the run log"
run_unattended 1 0301234 --verdict 0301234=nak:1500
grep -q 'ERROR: Remote transfer failed' "$work/data/PLAIN.LOG" || fail "/rs: refusal not logged"
run_unattended 2 0301234 --dial 0301234=nak:3000
run_unattended 1 NOSUCH
# A card file name: it is loaded and passed on to each of its '&' numbers.
run_unattended 0 DIAL --verdict 0301234=ack:800 --verdict 0228=ack:800
$compare index "$work/data/DIAL.VOK" "$berlin" ".+*" || fail "/rs:DIAL: first remote differs"
$compare index "$work/data/DIAL.VOK" "$bonn" ".+*" || fail "/rs:DIAL: second remote differs"
grep -q '"0999"' "$state/log.txt" && fail "/rs:DIAL: a number without '&' was called"

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "PASS"
