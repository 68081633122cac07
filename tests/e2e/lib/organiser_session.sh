# vokpc in tmux beside the organiser emulator (tests/support/organiser.bash)
# for the end-to-end scripts of the link. Sourced after build and src are
# set; begin_session makes the work directory (removed at the end unless
# KEEP_WORK is set) and sets work, sock, state, compare and failures.

# shellcheck source=../../support/organiser.bash
. "$src/tests/support/organiser.bash"
# shellcheck source=../../support/tmux.bash
. "$src/tests/support/tmux.bash"

cleanup() {
  end_tmux || true
  if [ -n "$org_pid" ]; then kill "$org_pid" 2>/dev/null || true; wait "$org_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}

# $1 names the session, the other words the programs the script needs
# besides tmux: without one of them the script is skipped (77); without the
# binaries it fails.
begin_session() {
  local name=$1 tool
  shift
  for tool in tmux "$@"; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool missing"; exit 77; }
  done
  for bin in vokpc vokorg; do
    [ -x "$build/$bin" ] || { echo "FAIL: $build/$bin not built"; exit 1; }
  done
  work=$(mktemp -d "/tmp/vokpc-e2e-$name.XXXXXX")
  sock="vokpc-$name-$$"
  org_pid=""
  trap cleanup EXIT
  [ -n "${KEEP_WORK:-}" ] && trap - EXIT
  mkdir -p "$work/prog" "$work/data"
  cp "$build"/MSGS.UK "$work/prog/"
  state="$work/state"
  compare="python3 $src/tests/e2e/link_state.py"
  failures=0
}

fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# vokpc in $work/data with the given words, on the emulator's pty; its exit
# code goes to $work/exit.
start_vokpc() {
  rm -f "$work/exit"
  end_tmux
  tmux -L "$sock" new-session -d -x 80 -y 25 -e TERM=xterm-256color \
    "cd '$work/data' && VOKPC_HOME='$work/prog' VOKPC_COM1='$pty' VOKPC_COM2=/nonexistent \
     VOKPC_COM3=/nonexistent VOKPC_COM4=/nonexistent '$build/vokpc' /np $*; \
     echo EXIT=\$? > '$work/exit'; sleep 60"
}

shot() { tmux -L "$sock" capture-pane -p 2>/dev/null || true; }
keys() { tmux -L "$sock" send-keys "$@"; sleep 0.3; }

# The key $1, then a wait of up to ${2:-10} seconds for the screen to change.
# Needed after Esc: a key that follows before the program has read the Esc
# arrives with it, and the two read as Alt and that key.
press() {
  local before end=$((SECONDS + ${2:-10}))
  before=$(shot)
  tmux -L "$sock" send-keys "$1"
  while [ $SECONDS -lt $end ]; do
    [ "$(shot)" != "$before" ] && return 0
    sleep 0.1
  done
  echo "the screen did not change within ${2:-10} s after $1"
  shot
  return 1
}

# Waits up to $1 seconds for text $2 on the screen.
wait_for() {
  local end=$((SECONDS + $1))
  while [ $SECONDS -lt $end ]; do
    shot | grep -qF -- "$2" && return 0
    sleep 0.2
  done
  echo "not on screen within $1 s: $2"
  shot
  return 1
}
