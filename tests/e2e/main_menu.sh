#!/usr/bin/env bash
# The real program in a real terminal: tmux at 80 x 25 shows the main menu
# with the texts of the shipped message file, opens the records menu and
# quits with exit code 0.
set -euo pipefail
build=$(cd "$1" && pwd)
source "$2/tests/support/e2e.bash"
e2e_init menu

start_vokpc
to_main_menu
for n in 346 347 348 349 350 351 352 353; do
  screen_has "$(message $n | cut -c1-12)"
done
keys F2
screen_has "$(message 332 | cut -c1-12)"
keys Escape
screen_has "$(message 346 | cut -c1-12)"
keys "$(quit_key)"
expect_exit 0
echo "main menu e2e: passed"
