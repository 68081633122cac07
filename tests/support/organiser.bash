# The organiser emulator on a pty for the end-to-end scripts. Source it
# after setting build (the build directory) and work (a scratch directory);
# the emulator's state is $work/state.

org_pid=""

# Starts the emulator with the given switches on a fresh state (the state
# kept with KEEP=1); sets org_pid and pty.
start_organiser() {
  [ "${KEEP:-0}" = 1 ] || rm -rf "$work/state"
  rm -f "$work/pty"
  "$build/vokorg" --state "$work/state" --path-file "$work/pty" "$@" >"$work/vokorg.out" 2>&1 &
  org_pid=$!
  for _ in $(seq 100); do [ -s "$work/pty" ] && break; sleep 0.05; done
  [ -s "$work/pty" ] || { echo "FAIL: vokorg did not start"; cat "$work/vokorg.out"; exit 1; }
  pty=$(cat "$work/pty")
}

stop_organiser() {
  [ -n "$org_pid" ] || return 0
  kill "$org_pid" 2>/dev/null || true
  wait "$org_pid" 2>/dev/null || true
  org_pid=""
}
