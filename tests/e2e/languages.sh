#!/usr/bin/env bash
# Every language on the real terminal (tmux, 80 x 25), from its plain and
# from its scrambled message file: the main menu, a help page and the card
# list's key bar show that language's texts with their accented letters as
# the glyphs they are.
set -euo pipefail
build=$(cd "$1" && pwd)
src=$2
source "$src/tests/support/languages.bash"
languages_init languages

for code in UK GR FR SP IT NL AU US; do
  if [ ! -f "$home/MSGS.$code" ]; then fail "MSGS.$code is not shipped"; continue; fi
  if [ ! -d "$home/HELP-$code" ]; then fail "HELP-$code is not shipped"; continue; fi
  for file in "$code" "${code}S"; do
    echo "language $file"
    start_with -- "/f:DEMO /l:$file"
    check_language "$code" "$file" "$code"
  done
done

finish "all languages shown"
