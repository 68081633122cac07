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

# shellcheck source=lib/organiser_session.sh
. "$src/tests/e2e/lib/organiser_session.sh"
begin_session link

# Main menu, link menu, port test, port 0.
open_port_test() {
  wait_for 10 "Main menu" || { fail "main menu not shown"; return 1; }
  keys o
  wait_for 5 "Serial port" || { fail "link menu not shown"; return 1; }
  keys t
  wait_for 5 "Port to test" || { fail "port test not shown"; return 1; }
  keys 0 Enter
}

# 1. The emulator at 19200 is found from every starting bit rate.
for start in 9600 19200 38400 57600 115200; do
  start_organiser --baud 19200
  start_vokpc "/b:$start"
  if open_port_test; then
    if wait_for 60 "The organiser answers on port 0"; then
      shot | grep -qF "Connected at 19200 bit/s" || fail "start $start: bit rate not shown"
      grep -q 'ENQ -> ACK' "$state/log.txt" || fail "start $start: no probe answered"
    else
      fail "start $start: not connected"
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
    probes=$(grep -c 'RX ENQ' "$state/log.txt" || true)
    [ "$probes" -eq 29 ] || fail "silent organiser: $probes probes at 115200, expected 29"
    grep -q '^DROP rate=9600' "$state/log.txt" || fail "silent organiser: 9600 not tried"
  else
    fail "silent organiser: no failure shown"
  fi
fi
stop_organiser

# 3. Esc during the probe ends it at once.
start_organiser --silent
start_vokpc "/b:115200"
if open_port_test; then
  wait_for 10 "Looking for the organiser" || fail "probe not announced"
  # Esc once the emulator has seen a probe.
  for _ in $(seq 100); do grep -q 'RX ENQ' "$state/log.txt" 2>/dev/null && break; sleep 0.1; done
  keys Escape
  wait_for 5 "The organiser does not answer on this port" || fail "Esc did not end the probe"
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
    keys Space
    wait_for 5 "Port to test" || fail "streaming line: prompt not back"
    sleep 0.5
    if shot | grep -qF "The organiser does not answer on this port"; then
      fail "streaming line: the failure stays under the prompt"
      shot
    fi
  else
    fail "streaming line: the probe never ended"
  fi
fi

[ $failures -eq 0 ] && echo "PASS: link port test" || exit 1
