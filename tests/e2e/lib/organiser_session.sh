# The organiser emulator on a pty and vokpc in tmux, for the link's
# end-to-end scripts. Sourced after build, work, sock and state are set; it
# sets org_pid and pty.

# The emulator with the given switches on $state.
launch_organiser() {
  rm -f "$work/pty"
  "$build/vokorg" --state "$state" --path-file "$work/pty" "$@" >"$work/vokorg.out" 2>&1 &
  org_pid=$!
  for _ in $(seq 100); do [ -s "$work/pty" ] && break; sleep 0.05; done
  [ -s "$work/pty" ] || { echo "FAIL: vokorg did not start"; cat "$work/vokorg.out"; exit 1; }
  pty=$(cat "$work/pty")
}

stop_organiser() {
  kill "$org_pid" 2>/dev/null || true
  wait "$org_pid" 2>/dev/null || true
  org_pid=""
}

# vokpc in $work/data with the given words, on the emulator's pty; its exit
# code goes to $work/exit.
start_vokpc() {
  rm -f "$work/exit"
  tmux -L "$sock" kill-server 2>/dev/null || true
  tmux -L "$sock" new-session -d -x 80 -y 25 -e TERM=xterm-256color \
    "cd '$work/data' && VOKPC_HOME='$work/prog' VOKPC_COM1='$pty' VOKPC_COM2=/nonexistent \
     VOKPC_COM3=/nonexistent VOKPC_COM4=/nonexistent '$build/vokpc' /np $*; \
     echo EXIT=\$? > '$work/exit'; sleep 60"
}

shot() { tmux -L "$sock" capture-pane -p 2>/dev/null || true; }
keys() { tmux -L "$sock" send-keys "$@"; sleep 0.3; }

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
