#!/usr/bin/env bash
# The serial port test of the link menu, run by the real vokpc in tmux
# against the organiser emulator on a pty: it finds the emulator's bit rate
# from every starting bit rate, fails cleanly when the emulator is silent
# or the line streams bytes without a pause, and Esc ends a probe at once.
#
# Usage: link_port_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
src=$(cd "$2" && pwd)

for tool in tmux; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool missing"; exit 0; }
done
for bin in vokpc vokorg; do
  [ -x "$build/$bin" ] || { echo "FAIL: $build/$bin not built"; exit 1; }
done

work=$(mktemp -d /tmp/vokpc-e2e-link.XXXXXX)
session="vokpc-link-$$"
org_pid=""
cleanup() {
  tmux -L "$session" kill-server 2>/dev/null || true
  if [ -n "$org_pid" ]; then kill "$org_pid" 2>/dev/null || true; wait "$org_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/prog" "$work/data"
cp "$src"/share/MSGS.* "$work/prog/"
for d in "$src"/share/HELP-*; do [ -d "$d" ] && cp -r "$d" "$work/prog/"; done

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# shellcheck source=../support/organiser.bash
. "$src/tests/support/organiser.bash"

# Starts vokpc in a fresh 80x25 tmux session with the given options.
start_vokpc() {
  # A new session made while the old server is still going away fails
  # ("server exited unexpectedly"): the server is ended and given a moment.
  if tmux -L "$session" kill-server 2>/dev/null; then sleep 1; fi
  tmux -L "$session" new-session -d -s "$session" -x 80 -y 25 \
    "cd '$work/data' && VOKPC_HOME='$work/prog' VOKPC_COM1='$pty' VOKPC_COM2=/nonexistent \
     VOKPC_COM3=/nonexistent VOKPC_COM4=/nonexistent TERM=xterm '$build/vokpc' $*; sleep 30"
}

screen_text() { tmux -L "$session" capture-pane -p -t "$session" 2>/dev/null || true; }

# Waits up to $1 seconds for text $2 on the screen.
wait_for() {
  local limit=$1 text=$2
  local end=$((SECONDS + limit))
  while [ $SECONDS -lt $end ]; do
    screen_text | grep -qF -- "$text" && return 0
    sleep 0.2
  done
  return 1
}

# Main menu, link menu, port test, port 0.
open_port_test() {
  wait_for 10 "Main menu" || { fail "main menu not shown"; screen_text; return 1; }
  tmux -L "$session" send-keys -t "$session" o
  wait_for 5 "Serial port" || { fail "link menu not shown"; screen_text; return 1; }
  tmux -L "$session" send-keys -t "$session" t
  wait_for 5 "Port to test" || { fail "port test not shown"; screen_text; return 1; }
  tmux -L "$session" send-keys -t "$session" 0 Enter
}

# 1. The emulator at 19200 is found from every starting bit rate.
for start in 9600 19200 38400 57600 115200; do
  start_organiser --baud 19200
  start_vokpc "/b:$start"
  if open_port_test; then
    if wait_for 60 "The organiser answers on port 0"; then
      screen_text | grep -qF "Connected at 19200 bit/s" || fail "start $start: bit rate not shown"
      grep -q 'ENQ -> ACK' "$work/state/log.txt" || fail "start $start: no probe answered"
    else
      fail "start $start: not connected"
      screen_text
    fi
  fi
  stop_organiser
done

# 2. A silent emulator: every bit rate tried twice, then the failure.
start_organiser --silent
start_vokpc "/b:115200"
if open_port_test; then
  began=$SECONDS
  if wait_for 90 "The organiser does not answer on this port"; then
    echo "silent organiser given up after $((SECONDS - began)) s"
    # At its own 115200 the emulator sees the half and the full budget, each
    # with the probe after the wake-up record; other rates are dropped.
    probes=$(grep -c 'RX ENQ' "$work/state/log.txt" || true)
    [ "$probes" -eq 29 ] || fail "silent organiser: $probes probes at 115200, expected 29"
    grep -q '^DROP rate=9600' "$work/state/log.txt" || fail "silent organiser: 9600 not tried"
  else
    fail "silent organiser: no failure shown"
    screen_text
  fi
fi
stop_organiser

# 3. Esc during the probe ends it at once.
start_organiser --silent
start_vokpc "/b:115200"
if open_port_test; then
  wait_for 10 "Looking for the organiser" || fail "probe not announced"
  sleep 1
  tmux -L "$session" send-keys -t "$session" Escape
  wait_for 5 "The organiser does not answer on this port" || { fail "Esc did not end the probe"; screen_text; }
fi
stop_organiser

# 4. A line that delivers bytes without a pause: the probe still ends with
# the failure, and the prompt then comes back without it.
pty=/dev/zero
start_vokpc "/b:115200"
if open_port_test; then
  began=$SECONDS
  if wait_for 120 "The organiser does not answer on this port"; then
    echo "streaming line given up after $((SECONDS - began)) s"
    tmux -L "$session" send-keys -t "$session" Space
    wait_for 5 "Port to test" || fail "streaming line: prompt not back"
    sleep 0.5
    if screen_text | grep -qF "The organiser does not answer on this port"; then
      fail "streaming line: the failure stays under the prompt"
      screen_text
    fi
  else
    fail "streaming line: the probe never ended"
    screen_text
  fi
fi

[ $failures -eq 0 ] && echo "PASS: link port test" || exit 1
