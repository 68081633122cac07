#!/usr/bin/env bash
# Settings, help, printing and saving in a real terminal (tmux, 80 x 25): a
# new link speed leaves its marker file, F1 shows help, the marked cards are
# printed to a file, the card file is saved with its backup and snapshot,
# and the program quits with exit code 0.
set -euo pipefail
build=$(cd "$1" && pwd)
src=$2
source "$src/tests/support/e2e.bash"
e2e_init dialogs
cp "$src/tools/demo/DEMO.VOK" "$data/"

start_vokpc /f:DEMO
to_main_menu
screen_has "DEMO.VOK"

# Settings: the speed row's chooser offers the current value; it is
# replaced by 9600, which leaves the marker OPT_B96.
keys F7
screen_has "$(message 352 | cut -c1-8)"
keys F3
keys BSpace BSpace BSpace BSpace BSpace BSpace 9600 Enter
for _ in $(seq 30); do [ -f "$home/OPT_B96" ] && break; sleep 0.1; done
[ -f "$home/OPT_B96" ]
keys Escape
to_main_menu

# Help for the main menu, with its page indicator.
keys F1
screen_has "$(message 325 | cut -c1-12)"
keys Escape
to_main_menu

# The list layout of the marked cards into a file of the program directory.
keys F4
keys F3
keys LIST.TXT Enter
for _ in $(seq 50); do grep -q "BAKER AND SONS" "$home/LIST.TXT" 2>/dev/null && break; sleep 0.1; done
grep -q "BAKER AND SONS" "$home/LIST.TXT"
if grep -q "ABBOTT" "$home/LIST.TXT"; then echo "an unmarked card was printed" >&2; exit 1; fi
to_main_menu

# Saving all cards under the same name keeps the old file as backup and
# writes the snapshot beside it.
keys F6
keys F4
keys "$(message 86 | cut -c2 | tr 'A-Z' 'a-z')"
keys Enter
for _ in $(seq 50); do [ -f "$data/DEMO.BIN" ] && break; sleep 0.1; done
[ -f "$data/DEMO.BAK" ] && [ -f "$data/DEMO.BIN" ]
cmp -s "$src/tools/demo/DEMO.VOK" "$data/DEMO.BAK"
to_main_menu

keys "$(quit_key)"
expect_exit 0
echo "dialogs session e2e: passed"
