#!/usr/bin/env bash
# The card views in a real terminal: three new cards typed in the editor,
# one changed from the browser, one marked for deletion; the program quits
# saving the card file, starts again and shows the cards as they were left.
set -euo pipefail
build=$(cd "$1" && pwd)
source "$2/tests/support/e2e.bash"
e2e_init views
yes_letter=$(message 3 | cut -c1 | tr 'A-Z' 'a-z')
no_letter=$(message 3 | cut -c2 | tr 'A-Z' 'a-z')

# Name, then Tab to Number1 (five fields on), then the number.
type_card() { keys "$1"; for _ in 1 2 3 4 5; do keys Tab; done; keys "$2"; }

start_vokpc
to_main_menu
# Records menu, new card: three cards, PgDn saving each and starting the next.
keys F2
screen_has "$(message 332 | cut -c1-12)"
keys F2
screen_has "$(message 146 | cut -c1-10)"
type_card zeta "0171 3"; keys PageDown
type_card adams "0171 1"; keys PageDown
type_card miller "0171 2"; keys PageDown
keys Escape
keys Escape
to_main_menu

# The browser: all three in sorted order.
keys F3
screen_has "ADAMS"
screen_has "MILLER"
screen_has "ZETA"
# Open MILLER, type a third line, save with Alt+Enter.
keys Down Enter
screen_has "$(message 147 | cut -c1-10)"
keys Down Down "mill lane"
keys M-Enter
screen_has "$(message 128 | cut -c1-10)"
# Mark ZETA for deletion.
keys Down Delete
keys Escape
to_main_menu

# Quit: the changed cards are not sent to the organiser, the card file is
# saved.
keys "$(quit_key)"
screen_has "$(message 264 | cut -c1-20)"
keys "$no_letter"
keys "$yes_letter"
# A store without a file asks for the new file's name.
if tmux -L "$sock" capture-pane -p | grep -qF "[        ]"; then keys cards Enter; fi
for _ in 1 2 3; do
  sleep 0.5
  [ -f "$data/exit" ] && break
  keys "$yes_letter"
done
expect_exit 0
ls "$data"/*.VOK >/dev/null

# Again: the card file comes back with its three cards and the mark.
start_vokpc
to_main_menu
keys F3
# Should the start not have loaded the file, the browser's load offer opens it.
if ! tmux -L "$sock" capture-pane -p | grep -qF "ADAMS"; then
  screen_has "$(message 127 | cut -c1-12)"
  keys F2
  sleep 0.5
  keys cards Enter
fi
screen_has "ADAMS"
screen_has "ZETA"
keys Down Enter
screen_has "MILL LANE"
keys Escape
keys Down Down
tmux -L "$sock" capture-pane -p | grep -F "ZETA" | grep -qF "⌂"
echo "views session e2e: passed"
