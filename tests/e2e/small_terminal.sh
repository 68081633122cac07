#!/usr/bin/env bash
# A terminal below 80 x 24 shows only the notice, and keys typed meanwhile
# wait: the quit key typed at the notice leaves the program running until
# the window is large enough again, and then it quits.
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
screen_has "enlarge the window"
keys "$(quit_key)"
sleep 1
if [ -f "$data/exit" ]; then
  echo "a key typed at the notice acted on a screen nobody saw" >&2
  exit 1
fi
screen_has "too small"

tmux -L "$sock" resize-window -x 80 -y 24
expect_exit 0
echo "small terminal e2e: passed"
