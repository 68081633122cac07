# Shared steps of the end-to-end language tests: a program directory with
# every shipped message file and help directory, the texts of any language
# as the screen shows them, and the checks of one language's screens.
# Source it after setting build and src.

# shellcheck source=e2e.bash
source "$src/tests/support/e2e.bash"

languages_init() {
  e2e_init "$1"
  cp "$build"/MSGS.* "$home"/
  for d in "$build"/HELP-*; do [ -d "$d" ] && cp -r "$d" "$home"/; done
  cp "$src/tools/demo/DEMO.VOK" "$data/"
  # tmux must read and print the screen as UTF-8 whatever the caller's locale.
  export LC_CTYPE=C.UTF-8
  failures=0
}

fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

finish() {
  if [ "$failures" -ne 0 ]; then
    echo "$failures failure(s)" >&2
    exit 1
  fi
  echo "$1"
}

# Message n of a language as the screen shows it: mark-up bytes dropped,
# brackets kept, code page 437 turned into UTF-8; cut to `cut` bytes first.
shown() {
  local code=$1 n=$2 cut=${3:-200}
  awk -v n="$n" '/^"/ { if (i++ == n) { sub(/^"/, ""); sub(/"[^"]*$/, ""); print; exit } }' \
    "$home/MSGS.$code" | tr -d '\r' | sed -e 's/\^.//g' -e 's/|//g' | LC_ALL=C tr -d '\376' |
    cut -b1-"$cut" | iconv -f CP437 -t UTF-8
}

# The title of a help page (its first ".c" line).
help_title() {
  sed -n 's/^\.[cC] *//p' "$home/HELP-$1/HELP.$2" | head -1 | tr -d '\r' | iconv -f CP437 -t UTF-8
}

# The first text line of a help page as shown, cut to 40 bytes.
help_text() {
  grep -av '^\.' "$home/HELP-$1/HELP.$2" | tr -d '\r' | grep -a -m1 '[^ ]' |
    sed -e 's/\^.//g' -e 's/|//g' -e 's/^ *//' | cut -b1-40 | iconv -f CP437 -t UTF-8
}

# Starts vokpc with extra environment (NAME=value words) before `--` and
# program arguments after it.
start_with() {
  local env=() arg
  while [ "$1" != "--" ]; do env+=("$1"); shift; done
  shift
  rm -f "$data/exit"
  end_tmux
  tmux -u -L "$sock" new-session -d -x 80 -y 25 -e TERM=xterm-256color \
    "cd '$data' && env LC_ALL= LANG= LC_MESSAGES= ${env[*]} VOKPC_HOME='$home' VOKPC_COM1=/nonexistent '$build/vokpc' /np $*; echo EXIT=\$? > '$data/exit'; sleep 60"
  sleep 1
}

# Esc until the main menu of language $1 shows.
main_menu_of() { to_main_menu "$(shown "$1" 347 14)"; }

# One language from one file: main menu, its help page (help is the
# language whose HELP- directory it must come from), card list key bar.
check_language() {
  local code=$1 file=$2 help=$3
  main_menu_of "$code" || { fail "$file: no main menu"; return; }
  screen_has "$(shown "$code" 346)" || fail "$file: main menu title"
  screen_has "$(shown "$code" 351 40)" || fail "$file: card files item"
  keys F1
  screen_has "$(help_title "$help" 1 | sed "s/^ *//")" || fail "$file: help title of HELP-$help"
  screen_has "$(help_text "$help" 1)" || fail "$file: help text of HELP-$help"
  local more last
  more=$(shown "$code" 325 | sed 's/^ *//')
  last=$(shown "$code" 326 | sed 's/^ *//')
  screen_has "$more" 2>/dev/null || screen_has "$last" || fail "$file: page indicator"
  keys Escape
  main_menu_of "$code" || { fail "$file: main menu after help"; return; }
  keys F3
  screen_has "$(shown "$code" 128)" || fail "$file: card list title"
  screen_has "$(shown "$code" 129 | sed -e 's/^ *//' -e 's/ *$//')" || fail "$file: card list key bar"
}

