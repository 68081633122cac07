#!/usr/bin/env bash
# The toolkit in a real terminal (tmux, 80 x 25): box-drawing glyphs and the
# blue background on screen, a mouse click on a menu item, and an Alt+letter
# hot key.
set -euo pipefail
build=$1
home=$(mktemp -d)
data=$(mktemp -d)
sock="vokpc-tk-$$"
cleanup() { tmux -L "$sock" kill-server 2>/dev/null || true; rm -rf "$home" "$data"; }
trap cleanup EXIT
cp "$build"/MSGS.UK "$home"/

message() {
  awk -v n="$1" '/^"/ { if (i++ == n) { sub(/^"/, ""); sub(/"[^"]*$/, ""); print; exit } }' \
    "$home/MSGS.UK" | tr -d '\r' | sed -e 's/\^.//g' -e 's/[][|]//g'
}
shot() { tmux -L "$sock" capture-pane -p; }
wait_for() {
  for _ in $(seq 50); do shot | grep -qF -- "$1" && return 0; sleep 0.1; done
  echo "not on screen: $1" >&2; shot >&2; return 1
}
main_title=$(message 346 | cut -c1-10)
records_title=$(message 332 | cut -c1-10)

tmux -L "$sock" new-session -d -x 80 -y 25 -e TERM=xterm-256color \
  "cd '$data' && VOKPC_HOME='$home' VOKPC_COM1=/nonexistent '$build/vokpc' /np; sleep 30"
for _ in 1 2 3; do shot | grep -qF -- "$main_title" && break; tmux -L "$sock" send-keys Escape; sleep 0.5; done
wait_for "$main_title"

# Glyphs of code page 437's double frame, and colours: the frame is drawn on
# a blue background.
shot | head -1 | grep -q '╔'
shot | grep -q '╚'
tmux -L "$sock" capture-pane -p -e | head -3 | grep -qE $'\e\\[[0-9;]*(44|48;5;4)[;m]'

# A left click on the first menu item (the records menu) as an SGR mouse
# report: press and release on the item's row.
row=$(shot | grep -n -F -- "[F2]" | head -1 | cut -d: -f1)
col=$(shot | sed -n "${row}p" | awk '{ print index($0, "[F2]") + 1 }')
tmux -L "$sock" send-keys -l $'\e'"[<0;${col};${row}M"
tmux -L "$sock" send-keys -l $'\e'"[<0;${col};${row}m"
wait_for "$records_title"
tmux -L "$sock" send-keys Escape
wait_for "$main_title"

# Alt + the second hot-key letter of message 0 opens the records menu too.
letter=$(message 0 | cut -c2 | tr 'A-Z' 'a-z')
tmux -L "$sock" send-keys "M-$letter"
wait_for "$records_title"
echo "toolkit terminal e2e: passed"
