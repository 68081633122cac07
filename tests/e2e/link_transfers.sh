#!/usr/bin/env bash
# The card transfers of the real vokpc, in tmux, against the organiser
# emulator on a pty; after each step the emulator's state is compared with
# the card file card by card: a full send of cards in every mark state, an
# incremental send of a changed and a deletion-marked card, a failure after
# nine cards that resumes at the failed card, a full memory, a backup of
# 100 cards with a corrupted frame, the restore of those P cards, a card
# password set in the dialog and handed over (and a change the organiser
# refuses), and the unattended erase with its exit code.
#
# Usage: link_transfers.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
src=$(cd "$2" && pwd)

# shellcheck source=lib/organiser_session.sh
. "$src/tests/e2e/lib/organiser_session.sh"
begin_session transfers python3

main_menu() { wait_for 15 "Main menu"; }

# The summary shows before the deletions, the password hand-over and the
# closing commands: the transfer has ended when the organiser saw its EOT.
sent() {
  wait_for "$1" "cards sent" || return 1
  local end=$((SECONDS + 30))
  while [ $SECONDS -lt $end ]; do
    grep -q '^RX EOT' "$state/log.txt" && return 0
    sleep 0.2
  done
  echo "no EOT after the transfer"
  return 1
}
log_count() { grep -c -- "$1" "$state/log.txt" || true; }

# Card files: the demo's twelve cards (plain, selected, P and one marked for
# deletion), and the same cards without marks.
cp "$src/tools/demo/DEMO.VOK" "$work/data/DEMO.VOK"
sed -e 's/^[+*-]\(0[0-9]\{4\}\)\r$/\1\r/' "$src/tools/demo/DEMO.VOK" >"$work/data/PLAIN.VOK"

# 1. A full send: plain and selected cards arrive, P and deletion-marked
# cards do not.
start_organiser
start_vokpc DEMO.VOK
if main_menu; then
  keys M-u
  if sent 30; then
    $compare index "$work/data/DEMO.VOK" "$state" ".+" || fail "full send: index differs"
    [ "$(log_count 'RX CMD "RUD"')" -ge 1 ] || fail "full send: no RUD"
  else
    fail "full send did not end"
  fi
fi
end_tmux

# 2. The same organiser, the card file changed: card 3 edited and selected,
# card 4 marked for deletion. Only the changes go, incrementally.
sed -i -e 's/^CHEN WEI|/CHEN WEI JUNIOR|/' -e 's/^00003\r$/+00003\r/' -e 's/^00004\r$/-00004\r/' \
  "$work/data/DEMO.VOK"
: >"$state/log.txt"
start_vokpc DEMO.VOK
if main_menu; then
  keys M-u
  if sent 30; then
    $compare index "$work/data/DEMO.VOK" "$state" ".+" || fail "incremental send: index differs"
    [ "$(log_count 'RX CMD "RUD"')" -eq 0 ] || fail "incremental send: the organiser was emptied"
    [ "$(log_count 'RX CMD "RIR"')" -eq 1 ] || fail "incremental send: no RIR"
    grep -q 'RX DEL 4 .*-> ACK' "$state/log.txt" || fail "incremental send: card 4 not deleted"
  else
    fail "incremental send did not end"
  fi
fi
end_tmux
stop_organiser

# 3. The tenth card refused three times: the next attempt resumes at it,
# after deleting that card's copy; nothing is missing or doubled.
for walk in down up; do
  start_organiser --answer 'frame#10*3=nak'
  if [ $walk = up ]; then start_vokpc /up PLAIN.VOK; else start_vokpc PLAIN.VOK; fi
  if main_menu; then
    keys M-u
    if sent 60; then
      $compare index "$work/data/PLAIN.VOK" "$state" "." || fail "resume ($walk): index differs"
      [ "$(log_count 'RX CMD "RIR"')" -eq 1 ] || fail "resume ($walk): not resumed incrementally"
      # Downwards the tenth card sent is card 3, upwards card 10.
      failed=3; [ $walk = up ] && failed=10
      grep -q "RX DEL $failed " "$state/log.txt" || fail "resume ($walk): card $failed not deleted first"
      [ "$(grep 'RX DEL' "$state/log.txt" | grep -vc "RX DEL $failed ")" -eq 0 ] ||
        fail "resume ($walk): other cards deleted"
    else
      fail "resume ($walk): the send did not end"
    fi
  fi
  end_tmux
  stop_organiser
done

# 4. The organiser's memory runs out after five cards: message 193, no
# retry.
start_organiser --memory-full-after 5
start_vokpc PLAIN.VOK
if main_menu; then
  keys M-u
  if wait_for 60 "memory is full: transfer stopped"; then
    [ "$(log_count 'RX CMD "RUD"')" -eq 1 ] || fail "memory full: retried"
    [ "$($compare count "$state" cards.txt)" -eq 5 ] || fail "memory full: not five cards"
  else
    fail "memory full: no message"
  fi
fi
end_tmux
stop_organiser

# 5. A backup of 100 cards, the tenth frame corrupted once: NAKed, sent
# again, every card added once as a P card. Then the restore of those P
# cards into a new backup area.
rm -rf "$state"
mkdir -p "$state"
for i in $(seq 1 100); do
  printf '%05d\tBACKUP CARD %03d\\n%d HIGH STREET\\nTOWN\\n\\n\\n0100 %03d\\nHOME\\n\\n\\n\\n\n' "$i" "$i" "$i" "$i"
done >"$state/backup.txt"
cp "$state/backup.txt" "$work/backup.orig"
KEEP=1 start_organiser --corrupt 10
start_vokpc PLAIN.VOK
if main_menu; then
  keys M-b
  if wait_for 60 "100 new cards added, 1 rejected"; then
    grep -q 'RX NAK' "$state/log.txt" || fail "backup: the corrupted frame was not NAKed"
    keys Space
    main_menu || true
    keys M-e
    if wait_for 10 "Clear the marks"; then keys n; fi
    if wait_for 60 "cards restored"; then
      python3 - "$work/backup.orig" "$state/backup.txt" <<'EOF' || fail "restore: backup area differs"
import sys
def texts(p):
    return sorted(l.split("\t", 1)[1] for l in open(p, encoding="latin-1").read().splitlines()
                  if l and not l.startswith("#"))
sys.exit(0 if texts(sys.argv[1]) == texts(sys.argv[2]) else 1)
EOF
    else
      fail "restore did not end"
    fi
  else
    fail "backup did not end"
  fi
fi
end_tmux
stop_organiser

# 6. A card password set in the dialog: the organiser still has none, so
# the log-in falls back to the placeholder and the transfer hands the new
# password over. Then a change the organiser refuses: the old password
# stays on both sides, and the next log-in needs no fall-back.
start_organiser
start_vokpc PLAIN.VOK
if main_menu; then
  keys M-w
  wait_for 10 "(B)ackup password or the (C)ard" && keys c
  wait_for 10 "New card password" && { keys secret; keys Enter; }
  main_menu || true
  keys M-u
  if sent 60; then
    grep -q '^card_password=SECRET$' "$state/organiser.txt" || fail "password: not handed over"
    grep -q 'RX LOGIN card len=9 -> NAK' "$state/log.txt" || fail "password: no fall-back"
    [ "$(stat -c %a "$work/prog/VOK_\$AP.DAT")" = 600 ] || fail "password file not private"
    ! grep -rqi secret "$work/data" "$state/log.txt" || fail "password: written in clear"
    shot | grep -qi secret && fail "password: on the screen"
  else
    fail "password: the send did not end"
  fi
fi
end_tmux
stop_organiser
KEEP=1 start_organiser --answer 'newpassword*=nak'
: >"$state/log.txt"
start_vokpc PLAIN.VOK
if main_menu; then
  keys M-w
  wait_for 10 "(B)ackup password or the (C)ard" && keys c
  wait_for 10 "Card password" && { keys secret; keys Enter; }
  wait_for 10 "New card password" && { keys other; keys Enter; }
  main_menu || true
  keys M-u
  sent 60 || fail "refused password: the send did not end"
  grep -q '^card_password=SECRET$' "$state/organiser.txt" || fail "refused password: organiser changed"
  : >"$state/log.txt"
  sleep 5
  keys M-u
  if sent 60; then
    [ "$(grep -c 'RX LOGIN card' "$state/log.txt")" -eq 1 ] || fail "refused password: old one not kept"
    grep -q 'RX CMD "CAC"' "$state/log.txt" && fail "refused password: offered again"
  else
    fail "refused password: the second send did not end"
  fi
fi
end_tmux
stop_organiser

# 7. The unattended erase: the index emptied, the placeholder password, the
# eleven-line starter card, exit code 0 (no error logged). The PC has no
# stored password for this organiser.
rm -f "$work/prog/VOK_\$AP.DAT"
start_organiser
printf '00001\tOLD CARD\n' >"$state/cards.txt"
stop_organiser
KEEP=1 start_organiser
start_vokpc /z
for _ in $(seq 100); do [ -f "$work/exit" ] && break; sleep 0.2; done
if [ -f "$work/exit" ]; then
  grep -q 'EXIT=0$' "$work/exit" || fail "erase: $(cat "$work/exit")"
  [ "$($compare count "$state" cards.txt)" -eq 0 ] || fail "erase: cards left"
  grep -q '^card_password=MOSSTREE' "$state/organiser.txt" || fail "erase: card password not reset"
  lines=$(python3 -c "import sys; sys.path.insert(0, '$src/tests/e2e'); import link_state as s; \
    print([t.count(chr(10)) + 1 for t in s.organiser('$state', 'backup.txt').values()])")
  [ "$lines" = "[11]" ] || fail "erase: starter card lines $lines"
else
  fail "erase: the program did not end"
  shot
fi
stop_organiser

[ $failures -eq 0 ] && echo "PASS: link transfers" || exit 1
