#!/usr/bin/env bash
# The toolkit in a real terminal (tmux, 80 x 25): box-drawing glyphs and the
# blue background on screen, a mouse click on a menu item, and an Alt+letter
# hot key.
set -euo pipefail
build=$(cd "$1" && pwd)
source "$2/tests/support/e2e.bash"
e2e_init toolkit
main_title=$(message 346 | cut -c1-10)
records_title=$(message 332 | cut -c1-10)

start_vokpc
to_main_menu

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
screen_has "$records_title"
keys Escape
screen_has "$main_title"

# Alt + the second hot-key letter of message 0 opens the records menu too.
letter=$(message 0 | cut -c2 | tr 'A-Z' 'a-z')
keys "M-$letter"
screen_has "$records_title"
echo "toolkit terminal e2e: passed"
