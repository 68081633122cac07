# The tmux server of an end-to-end script. Source it after setting sock.

# True when process $1 has ended (also when it waits to be reaped: its
# files and sockets are closed by then).
process_gone() {
  local stat
  stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 0
  stat=${stat##*) }
  [ "${stat%% *}" = Z ]
}

# Ends the server on $sock and waits until it and the programs in its panes
# have gone. A new session made while the old server is on its way out
# fails ("server exited unexpectedly"), however long a fixed pause before
# it; and a program that outlives its terminal still writes to its files
# and reopens its serial port by name, which may by then be another test's
# pseudo-terminal.
end_tmux() {
  local pids pane pid
  pids=$(tmux -L "$sock" display-message -p '#{pid}' 2>/dev/null) || return 0
  for pane in $(tmux -L "$sock" list-panes -a -F '#{pane_pid}' 2>/dev/null); do
    pids="$pids $pane $(pgrep -P "$pane" || true)"
  done
  tmux -L "$sock" kill-server 2>/dev/null || true
  for pid in $pids; do
    for _ in $(seq 1500); do
      process_gone "$pid" && continue 2
      sleep 0.02
    done
    echo "process $pid ($(tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null)) still runs 30 s after its terminal went"
    return 1
  done
}
