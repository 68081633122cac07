#!/usr/bin/env bash
# The language from the locale on the real terminal: with neither /l: nor a
# message file in the current directory, LANG, LC_MESSAGES, LC_ALL or
# VOKPC_COUNTRY choose the messages and the help of that language.
set -euo pipefail
build=$(cd "$1" && pwd)
src=$2
source "$src/tests/support/languages.bash"
languages_init locales

# The locale decides when nothing else does; US English only by choice.
for row in "LC_MESSAGES=de_DE.UTF-8 GR" "LANG=fr_FR.UTF-8 FR" "LC_MESSAGES=es_ES SP" \
  "LANG=it_IT.UTF-8 IT" "LC_MESSAGES=nl_NL.UTF-8 NL" "LANG=en_AU.UTF-8 AU" \
  "LANG=en_US.UTF-8 UK" "LC_ALL=C UK" "VOKPC_COUNTRY=31 NL"; do
  set -- $row
  echo "locale $1"
  start_with "$1" -- "/f:DEMO"
  check_language "$2" "$1" "$2"
done

finish "every locale chose its language"
