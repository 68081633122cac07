# Shared steps of the end-to-end scripts that run the real program in tmux
# at 80 x 25: a program directory with the shipped messages, a data
# directory, the texts of the message file, and screen waits.
# Source it after setting build (the build directory).

# shellcheck source=tmux.bash
source "$(dirname "${BASH_SOURCE[0]}")/tmux.bash"

# Skips (77) without tmux.
e2e_init() {
  command -v tmux >/dev/null || { echo "SKIP: tmux missing"; exit 77; }
  home=$(mktemp -d)
  data=$(mktemp -d)
  sock="vokpc-$1-$$"
  trap 'end_tmux || true; rm -rf "$home" "$data"' EXIT
  cp "$build"/MSGS.UK "$home"/
  if [ -d "$build/HELP-UK" ]; then cp -r "$build/HELP-UK" "$home"/; fi
}

# The n-th text of the shipped message file without its mark-up.
message() {
  awk -v n="$1" '/^"/ { if (i++ == n) { sub(/^"/, ""); sub(/"[^"]*$/, ""); print; exit } }' \
    "$home/MSGS.UK" | tr -d '\r' | sed -e 's/\^.//g' -e 's/[][|]//g'
}

# The longest stretch of the n-th text between its placeholders, for a
# screen wait ("%d cards written to %s": "cards written to ").
message_part() {
  message "$1" | tr '%' '\n' | sed 's/^[a-z]* *//' |
    awk '{ if (length($0) > length(best)) best = $0 } END { print best }'
}

# Starts vokpc (arguments passed on) in a fresh tmux server; its exit code
# lands in $data/exit. $vokpc_env, when set, is put before the command
# (variable assignments).
start_vokpc() {
  rm -f "$data/exit"
  end_tmux
  tmux -L "$sock" new-session -d -x 80 -y 25 -e TERM=xterm-256color \
    "cd '$data' && ${vokpc_env:-} VOKPC_HOME='$home' VOKPC_COM1=/nonexistent '$build/vokpc' /np $*; echo EXIT=\$? > '$data/exit'; sleep 60"
  sleep 1
}

# Starts vokpc again in the running terminal (after it ended), without
# $vokpc_env.
restart_vokpc() {
  rm -f "$data/exit"
  tmux -L "$sock" respawn-pane -k \
    "cd '$data' && VOKPC_HOME='$home' VOKPC_COM1=/nonexistent '$build/vokpc' /np $*; echo EXIT=\$? > '$data/exit'; sleep 60"
}

shot() { tmux -L "$sock" capture-pane -p; }
keys() { tmux -L "$sock" send-keys "$@"; sleep 0.3; }

# Waits for a text on the screen: 5 s, or $screen_wait tenths of a second.
screen_has() {
  for _ in $(seq "${screen_wait:-50}"); do
    if shot | grep -qF -- "$1"; then return 0; fi
    sleep 0.1
  done
  echo "not on screen: $1" >&2
  shot >&2
  return 1
}

# Esc until the main menu shows (a first start may offer the file screen);
# it is known by the start of its first item, or by the text given. A
# program just started shows nothing until its first screen is up: an Esc
# typed before then waits unread, and an Esc read together with the key
# typed next is one key (Esc and F6 are Alt+F6). So an Esc goes only to a
# screen that is up, and the next one only once the screen has changed.
to_main_menu() {
  local item=${1:-$(message 347 | cut -c1-12)} before
  screen_up || return 1
  for _ in 1 2 3 4; do
    if shot | grep -qF -- "$item"; then return 0; fi
    before=$(shot)
    keys Escape
    screen_changes "$before" || true
  done
  screen_has "$item"
}

# Waits until the screen shows anything.
screen_up() {
  for _ in $(seq "${screen_wait:-50}"); do
    if shot | grep -q '[^[:space:]]'; then return 0; fi
    sleep 0.1
  done
  echo "nothing on screen" >&2
  return 1
}

# Waits until the screen differs from the one given.
screen_changes() {
  for _ in $(seq "${screen_wait:-50}"); do
    [ "$(shot)" = "$1" ] || return 0
    sleep 0.1
  done
  return 1
}

# Waits for the program to end and checks its exit code.
expect_exit() {
  for _ in $(seq "${screen_wait:-50}"); do [ -f "$data/exit" ] && break; sleep 0.1; done
  [ -f "$data/exit" ] || { echo "program did not end" >&2; shot >&2; return 1; }
  grep -q "EXIT=$1\$" "$data/exit"
}

# The quit item's key: F9 with the hand-off item shown, else F8.
quit_key() { if [ -n "$(message 382)" ]; then echo F9; else echo F8; fi; }
