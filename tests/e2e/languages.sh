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

languages="UK GR FR SP IT NL AU US"
# Languages whose help directory has to be there; the others are checked
# as soon as their help is shipped.
help_required="UK NL AU US"

for code in $languages; do
  if [ ! -f "$home/MSGS.$code" ]; then fail "MSGS.$code is not shipped"; continue; fi
  help=""
  if [ -d "$home/HELP-$code" ]; then
    help=$code
  elif [[ " $help_required " == *" $code "* ]]; then
    fail "HELP-$code is not shipped"
  else
    echo "note: HELP-$code not shipped yet, its help page is not checked"
  fi
  for file in "$code" "${code}S"; do
    echo "language $file"
    start_with -- "/f:DEMO /l:$file"
    check_language "$code" "$file" "$help"
  done
done

finish "all languages shown"
