#!/usr/bin/env bash
# A terminal below 80 x 25 shows only the notice, and keys typed meanwhile
# do nothing: the quit key typed at the notice leaves the program running,
# and once the terminal is large enough again the same key quits.
set -euo pipefail
build=$(cd "$1" && pwd)
src=$2
source "$src/tests/support/e2e.bash"
e2e_init small
cp "$src/tools/demo/DEMO.VOK" "$data/"

start_vokpc /f:DEMO
to_main_menu

tmux -L "$sock" resize-window -x 60 -y 20
screen_has "too small"
keys "$(quit_key)"
keys Escape
keys "$(quit_key)"
sleep 1
if [ -f "$data/exit" ]; then
  echo "a key typed at the notice ended the program" >&2
  exit 1
fi

tmux -L "$sock" resize-window -x 80 -y 25
screen_has "$(message 347 | cut -c1-12)"
keys "$(quit_key)"
expect_exit 0
echo "small terminal e2e: passed"
