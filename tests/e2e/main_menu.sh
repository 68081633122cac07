#!/usr/bin/env bash
# The real program in a real terminal: tmux at 80 x 25 shows the main menu
# with the texts of the shipped message file, opens the records menu and
# quits with exit code 0.
set -euo pipefail
build=$1
home=$(mktemp -d)
data=$(mktemp -d)
sock="vokpc-e2e-$$"
cleanup() { tmux -L "$sock" kill-server 2>/dev/null || true; rm -rf "$home" "$data"; }
trap cleanup EXIT

cp "$build"/MSGS.UK "$home"/
[ -d "$build/HELP-UK" ] && cp -r "$build/HELP-UK" "$home"/

# The n-th message text of the shipped file, without its mark-up letters.
message() {
  awk -v n="$1" '/^"/ { if (i++ == n) { sub(/^"/, ""); sub(/"[^"]*$/, ""); print; exit } }' \
    "$home/MSGS.UK" | tr -d '\r' | sed -e 's/\^.//g' -e 's/[][|]//g'
}

tmux -L "$sock" new-session -d -x 80 -y 25 \
  "cd '$data' && VOKPC_HOME='$home' VOKPC_COM1=/nonexistent '$build/vokpc' /np; echo EXIT=\$? > '$data/exit'; sleep 30"

screen_has() {
  for _ in $(seq 50); do
    if tmux -L "$sock" capture-pane -p | grep -qF -- "$1"; then return 0; fi
    sleep 0.1
  done
  echo "not on screen: $1" >&2
  tmux -L "$sock" capture-pane -p >&2
  return 1
}

# The first start finds no card file and may offer a file screen; Esc
# leaves it for the main menu.
for _ in 1 2 3; do
  if tmux -L "$sock" capture-pane -p | grep -qF -- "$(message 347 | cut -c1-12)"; then break; fi
  tmux -L "$sock" send-keys Escape
  sleep 0.5
done

for n in 346 347 348 349 350 351 352 353; do
  text=$(message $n | cut -c1-12)
  screen_has "$text"
done

tmux -L "$sock" send-keys F2
screen_has "$(message 332 | cut -c1-12)"
tmux -L "$sock" send-keys Escape
screen_has "$(message 346 | cut -c1-12)"

# With the hand-off item present quit is F9, otherwise F8.
if [ -n "$(message 382)" ]; then tmux -L "$sock" send-keys F9; else tmux -L "$sock" send-keys F8; fi
for _ in $(seq 50); do [ -f "$data/exit" ] && break; sleep 0.1; done
grep -q 'EXIT=0' "$data/exit"
echo "main menu e2e: passed"
