#!/usr/bin/env bash
# The terminal goes away while the real program waits: in the main menu,
# the card list, the card editor, a yes/no question, a name prompt, the
# critical-error prompt, a card transfer and the help viewer. It goes by a hang-up signal
# (hangup) or by its pty master closing (close). Each time the program
# ends by itself with the hand-off's exit status, the changed cards parked
# as the hand-off parks them, and they come back at the next start.
#
# Usage: terminal_gone.sh BUILD_DIR SOURCE_DIR hangup|close
set -euo pipefail
build=$(cd "$1" && pwd)
src=$2
how=$3
source "$src/tests/support/e2e.bash"
e2e_init "gone-$how"
work=$(mktemp -d)
org_pid=""
cleanup() {
  # A program still running parks its cards as its terminal goes: let it.
  if tmux -L "$sock" kill-server 2>/dev/null; then sleep 0.5; fi
  if [ -n "$org_pid" ]; then kill "$org_pid" 2>/dev/null || true; wait "$org_pid" 2>/dev/null || true; fi
  rm -rf "$home" "$data" "$work"
}
trap cleanup EXIT

printf '00001\r\nADAMS||||||||||\r\n00002\r\nBAKER||||||||||\r\n00002\x1a' > "$work/CARDS.VOK"
printf '00001\r\nZETA||||||||||\r\n00001\x1a' > "$work/OTHER.VOK"
parked="$home/VOK_\$BF.DAT"

# The program in a terminal of its own; its process id lands in
# $work/pid. The shell around it ignores the hang-up so that it can note
# the exit status once the terminal is gone.
start_gone() {
  rm -f "$data/exit" "$work/pid"
  if tmux -L "$sock" kill-server 2>/dev/null; then sleep 1; fi
  tmux -L "$sock" new-session -d -x 80 -y 25 -e TERM=xterm-256color \
    "trap '' HUP; cd '$data' && sh -c 'echo \$\$ > $work/pid; exec env ${vokpc_env:-} VOKPC_HOME=$home \
     VOKPC_COM1=${com1:-/nonexistent} VOKPC_COM2=/nonexistent VOKPC_COM3=/nonexistent \
     VOKPC_COM4=/nonexistent $build/vokpc /np $*'; echo EXIT=\$? > '$data/exit'; sleep 60"
  for _ in $(seq 50); do [ -s "$work/pid" ] && break; sleep 0.1; done
}

# The cards changed: another file merged in, three cards.
changed_cards() {
  find "$data" -mindepth 1 -delete
  rm -f "$parked"
  cp "$work/CARDS.VOK" "$work/OTHER.VOK" "$data/"
  start_gone /f:CARDS
  to_main_menu >/dev/null
  keys F6; keys F3; keys OTHER; keys Enter
  screen_has "$(message_part 84)" >/dev/null
  to_main_menu >/dev/null
}

# The terminal goes, the program must end within 5 s.
terminal_goes() {
  local pid
  pid=$(cat "$work/pid")
  if [ "$how" = hangup ]; then
    kill -HUP "$pid"
  else
    tmux -L "$sock" kill-server
  fi
  for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || return 0; sleep 0.1; done
  echo "still running after the terminal went" >&2
  kill -KILL "$pid" 2>/dev/null || true
  return 1
}

# The exit status the shell noted (the close case: the shell outlives its
# terminal).
exit_status() {
  for _ in $(seq 30); do [ -s "$data/exit" ] && break; sleep 0.1; done
  sed -n 's/^EXIT=//p' "$data/exit" 2>/dev/null
}

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# Steps from the main menu to each wait, and a text that shows it.
wait_main_menu() { :; }
wait_browser() { keys F3; }
wait_editor() { keys F2; keys F2; keys HOPE; }
wait_question() { keys F6; keys F2; }
wait_prompt() { keys F6; keys F3; }
wait_help() { keys F1; }
wait_critical() { keys F6; keys F4; keys a; keys Enter; }
wait_transfer() { keys M-u; }

# The file call of the save's first write, for the critical error.
vokpc_env="VOKPC_TEST_FILE_TRACE=$work/trace" changed_cards
keys F6; keys F4; keys a; keys Enter
screen_has "$(message_part 96)" >/dev/null
save_write=$(grep -n 'write .*VK\$SAVE.TMP' "$work/trace" | head -n 1 | cut -d: -f1)
tmux -L "$sock" kill-server

for wait in main_menu browser editor question prompt help critical transfer; do
  vokpc_env="" com1=""
  case $wait in
    critical) vokpc_env="VOKPC_TEST_FILE_FAULT=fail:$save_write:eio" ;;
    transfer)
      rm -f "$work/pty"
      "$build/vokorg" --state "$work/state" --path-file "$work/pty" --silent-after 3 \
        > "$work/vokorg.out" 2>&1 &
      org_pid=$!
      for _ in $(seq 100); do [ -s "$work/pty" ] && break; sleep 0.05; done
      com1=$(cat "$work/pty")
      ;;
  esac
  changed_cards
  "wait_$wait"
  case $wait in
    browser) screen_has "ZETA" >/dev/null ;;
    editor) screen_has "HOPE" >/dev/null ;;
    question) screen_has "(Y/N)" >/dev/null ;;
    prompt) screen_has "Files:" >/dev/null ;;
    help) screen_has "This is the main menu" >/dev/null ;;
    critical) screen_has "$(message 20)" >/dev/null ;;
    transfer) screen_has "$(message 186)" >/dev/null ;;
  esac || { fail "$wait: the wait did not show"; shot >&2; }
  sleep 0.5
  if ! terminal_goes; then
    fail "$wait: the program did not end"
    continue
  fi
  status=$(exit_status)
  [ "$status" = 203 ] || fail "$wait: exit status '$status', not the hand-off's"
  if [ -s "$parked" ]; then
    start_gone /dr
    screen_has " 3 cards " >/dev/null || fail "$wait: the parked cards did not come back"
    [ ! -e "$parked" ] || fail "$wait: the parked file stayed"
  else
    fail "$wait: no cards parked"
  fi
  echo "  $wait: ended with status $status, cards parked and back"
  if [ -n "$org_pid" ]; then kill "$org_pid"; wait "$org_pid" 2>/dev/null || true; org_pid=""; fi
done

[ "$failures" -eq 0 ] || { echo "$failures waits did not end as they should" >&2; exit 1; }
echo "terminal gone e2e ($how): passed"
