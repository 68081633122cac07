# The tmux server of an end-to-end script. Source it after setting sock.

# Ends the server on $sock and waits until it has gone: a new session made
# while the old server is still on its way out fails ("server exited
# unexpectedly"), however long a fixed pause before it. A server that has
# ended but not yet been reaped counts as gone; its socket is closed.
end_tmux() {
  local pid stat
  pid=$(tmux -L "$sock" display-message -p '#{pid}' 2>/dev/null) || return 0
  tmux -L "$sock" kill-server 2>/dev/null || true
  for _ in $(seq 500); do
    stat=$(cat "/proc/$pid/stat" 2>/dev/null) || return 0
    stat=${stat##*) }
    [ "${stat%% *}" = Z ] && return 0
    sleep 0.02
  done
  echo "tmux server $pid did not end"
  return 1
}
