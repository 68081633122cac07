#!/usr/bin/env bash
# The screen in windows of other sizes, in a real terminal (tmux, which
# does not grow its window on request): at 80 x 24 it is the 25-row screen
# without its top row, in a larger window it is centred, and in both a
# mouse click lands on the item drawn under it.
set -euo pipefail
build=$(cd "$1" && pwd)
src=$2
source "$src/tests/support/e2e.bash"
e2e_init fit
cp "$src/tools/demo/DEMO.VOK" "$data/"

# The screen as tmux shows it, without trailing blanks.
plain() { shot | sed -e 's/ *$//'; }
resize() { tmux -L "$sock" resize-window -x "$1" -y "$2"; sleep 1; }
# A left click at a 1-based terminal cell, press and release (SGR reports).
click() {
  tmux -L "$sock" send-keys -l $'\e'"[<0;$1;$2M"
  tmux -L "$sock" send-keys -l $'\e'"[<0;$1;$2m"
  sleep 0.5
}
records="* * $(message 332) * *"
# The main menu's first item ([F2], the records menu) is on screen row 9
# (0-based), its key at column 8.
item_row=9
item_column=8

start_vokpc /f:DEMO
to_main_menu
full=$(plain)
[ "$(printf '%s\n' "$full" | wc -l)" -eq 25 ]

resize 80 24
short=$(plain)
if [ "$short" != "$(printf '%s\n' "$full" | tail -n 24)" ]; then
  echo "80 x 24 is not the screen without its top row" >&2
  diff <(printf '%s\n' "$full" | tail -n 24) <(printf '%s\n' "$short") >&2 || true
  exit 1
fi
click $((item_column + 1)) "$item_row"
screen_has "$records"
keys Escape
to_main_menu

resize 100 31
wide=$(plain)
expected=$( (printf '\n\n\n'; printf '%s\n' "$full" | sed -e 's/^/          /') | sed -e 's/ *$//')
if [ "$(printf '%s\n' "$wide" | head -n 28)" != "$expected" ]; then
  echo "100 x 31 does not show the screen centred" >&2
  diff <(printf '%s\n' "$expected") <(printf '%s\n' "$wide" | head -n 28) >&2 || true
  exit 1
fi
# A click beside the screen is no click; on the item it is.
click 5 $((item_row + 4))
sleep 0.5
if shot | grep -qF -- "$records"; then
  echo "a click beside the screen opened the item" >&2
  exit 1
fi
click $((item_column + 11)) $((item_row + 4))
screen_has "$records"
keys Escape
to_main_menu
keys "$(quit_key)"
expect_exit 0
echo "terminal fit e2e: passed"
