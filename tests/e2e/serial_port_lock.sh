#!/usr/bin/env bash
# The serial port as Linux programs share it, run by the real vokpc in tmux
# against the organiser emulator on a pty: a port another program holds
# (flock, or a second vokpc) is named with its holder and taken once it is
# free; a stale lock file is cleared and the port's lock file names vokpc
# while it runs; a port the user may not open says why and how to mend it;
# a device that goes away in the middle of the probe is reported at once
# and found again under its name when it comes back.
#
# Usage: serial_port_lock.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
src=$(cd "$2" && pwd)

for tool in tmux flock python3; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool missing"; exit 77; }
done
for bin in vokpc vokorg; do
  [ -x "$build/$bin" ] || { echo "FAIL: $build/$bin not built"; exit 1; }
done
lock_dir=/var/lock
[ -w "$lock_dir" ] || { echo "SKIP: $lock_dir not writable"; exit 77; }

work=$(mktemp -d /tmp/vokpc-e2e-serial.XXXXXX)
chmod 755 "$work"
sock="vokpc-serial-$$"
holder_pid=""
org_pid=""
cleanup() {
  end_tmux || true
  [ -n "$holder_pid" ] && kill "$holder_pid" 2>/dev/null || true
  if [ -n "$org_pid" ]; then kill "$org_pid" 2>/dev/null || true; wait "$org_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/prog" "$work/data"
cp "$build"/MSGS.UK "$work/prog/"
cp "$build/vokpc" "$work/vokpc" # reachable for the user without rights
sed -e 's/^[+*-]\(0[0-9]\{4\}\)\r$/\1\r/' "$src/tools/demo/DEMO.VOK" >"$work/data/PLAIN.VOK"
chmod -R a+rwX "$work/prog" "$work/data"

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# shellcheck source=../support/organiser.bash
. "$src/tests/support/organiser.bash"
# shellcheck source=../support/tmux.bash
. "$src/tests/support/tmux.bash"
# The lock file of the emulator's pty.
lock_file_of_pty() { lock_file="$lock_dir/LCK..pts_${pty##*/}"; }

# vokpc in window $1 of the session, on port device $2, as user $3 (or the
# caller), with the demo cards.
start_vokpc() {
  local window=$1 device=$2 as=${3:-}
  local run="cd '$work/data' && VOKPC_HOME='$work/prog' VOKPC_COM1='$device' \
VOKPC_COM2=/nonexistent VOKPC_COM3=/nonexistent VOKPC_COM4=/nonexistent \
$as '$work/vokpc' /np PLAIN.VOK; sleep 60"
  if tmux -L "$sock" has-session 2>/dev/null; then
    tmux -L "$sock" new-window -d -n "$window" "$run"
  else
    tmux -L "$sock" new-session -d -s main -n "$window" -x 80 -y 25 -e TERM=xterm-256color "$run"
  fi
}

shot() { tmux -L "$sock" capture-pane -p -t "main:$1" 2>/dev/null || true; }
keys() {
  local window=$1
  shift
  tmux -L "$sock" send-keys -t "main:$window" "$@"
  sleep 0.3
}

# Waits up to $2 seconds for text $3 in window $1.
wait_for() {
  local end=$((SECONDS + $2))
  while [ $SECONDS -lt $end ]; do
    shot "$1" | grep -qF -- "$3" && return 0
    sleep 0.1
  done
  echo "not on screen within $2 s: $3"
  shot "$1"
  return 1
}

now_ms() { date +%s%3N; }
# Starts the send in window $1 and waits for text $2; says how long the
# answer $3 took.
send_and_time() {
  local t0
  t0=$(now_ms)
  tmux -L "$sock" send-keys -t "main:$1" M-u
  wait_for "$1" 10 "$2" || return 1
  echo "$3 reported $(($(now_ms) - t0)) ms after the send began"
}
sent() { wait_for "$1" "$2" "cards sent"; }
lock_pid() { tr -d ' \n' <"$lock_file" 2>/dev/null || true; }
end_session() {
  end_tmux
  # A program may take a moment to end after its terminal has gone; its
  # lock file goes with it.
  for _ in $(seq 100); do [ -e "$lock_file" ] || break; sleep 0.1; done
  if [ -e "$lock_file" ]; then fail "$1: lock file left after the program ended"; fi
}

# 1. Another program holds the port with flock (and keeps no lock file):
# the send names it at once instead of probing; once it lets go, trying
# again sends the cards.
start_organiser
lock_file_of_pty
python3 -c 'import fcntl, os, sys, time
fd = os.open(sys.argv[1], os.O_RDWR | os.O_NOCTTY)
fcntl.flock(fd, fcntl.LOCK_EX)
print("held", flush=True)
time.sleep(300)' "$pty" >"$work/holder.out" &
holder_pid=$!
for _ in $(seq 100); do grep -q held "$work/holder.out" && break; sleep 0.05; done
start_vokpc w1 "$pty"
if wait_for w1 15 "Main menu"; then
  if send_and_time w1 "COM1 ($pty) is in use by python3 (process $holder_pid)" "busy port"; then
    shot w1 | grep -qF "Try again? (Y/N)" || fail "busy: no retry question"
    kill "$holder_pid"
    wait "$holder_pid" 2>/dev/null || true
    holder_pid=""
    keys w1 y
    if sent w1 30; then
      [ "$(lock_pid)" = "$(pgrep -f "^$work/vokpc" | head -1)" ] || fail "busy: lock file $(lock_pid)"
      [ "$(wc -c <"$lock_file")" -eq 11 ] || fail "lock file not ten characters and a newline"
    else
      fail "busy: the port was not taken once free"
    fi
  else
    fail "busy port not named"
  fi
fi

# 2. A second vokpc on the same port is told the first one holds it.
first=$(lock_pid)
start_vokpc w2 "$pty"
if wait_for w2 15 "Main menu"; then
  keys w2 M-u
  wait_for w2 10 "COM1 ($pty) is in use by vokpc (process $first)" ||
    fail "second program: holder not named"
fi
end_session "two programs"
stop_organiser

# 3. A lock file left by a program that has ended is cleared.
start_organiser
lock_file_of_pty
(exit 0) &
ended=$!
wait "$ended" || true
printf '%10d\n' "$ended" >"$lock_file"
start_vokpc w1 "$pty"
if wait_for w1 15 "Main menu"; then
  keys w1 M-u
  sent w1 30 || fail "stale lock: the cards did not go"
  [ "$(lock_pid)" != "$ended" ] || fail "stale lock file kept"
fi
end_session "stale lock"
stop_organiser

# 4. A port the user may not open: the reason and the fix. Root opens every
# device, so the program runs as nobody there.
start_organiser
lock_file_of_pty
chmod 000 "$pty"
as=""
[ "$(id -u)" -eq 0 ] && as="setpriv --reuid=65534 --regid=65534 --clear-groups"
start_vokpc w1 "$pty" "$as"
if wait_for w1 15 "Main menu"; then
  keys w1 M-u
  wait_for w1 10 "COM1 ($pty) cannot be opened: Permission denied" || fail "no right: no reason"
  wait_for w1 1 "Join the dialout group: sudo usermod -aG dialout \$USER, then log in again" ||
    fail "no right: no fix"
fi
end_session "no right"
stop_organiser

# 5. The device goes away at the third probe (the organiser closes the
# line): said at once, not after the whole probe. Plugged in again under
# the same name, trying again sends the cards.
start_organiser --answer 'enq#3=close'
lock_file_of_pty
ln -sfn "$pty" "$work/ttyUSB0"
start_vokpc w1 "$work/ttyUSB0"
if wait_for w1 15 "Main menu"; then
  if send_and_time w1 "COM1 ($work/ttyUSB0) has gone away: Input/output" "device gone"; then
    [ -e "$lock_file" ] && fail "gone: lock file kept for a device that went away"
    wait "$org_pid" 2>/dev/null || true
    start_organiser
    ln -sfn "$pty" "$work/ttyUSB0"
    keys w1 y
    sent w1 30 || fail "gone: not found again"
    for _ in $(seq 150); do grep -q '^RX EOT' "$work/state/log.txt" && break; sleep 0.2; done
    grep -q '^RX EOT' "$work/state/log.txt" || fail "gone: the new organiser saw no transfer"
  else
    fail "device gone not reported"
  fi
fi
end_session "device gone"
stop_organiser

[ $failures -eq 0 ] && echo "PASS: serial port lock" || exit 1
