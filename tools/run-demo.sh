#!/usr/bin/env bash
# Tries vokpc without an organiser: builds when needed, lays a demo program
# directory out in ${VOKPC_DEMO:-~/vokpc-demo}, starts the organiser
# emulator on a pseudo-terminal as COM1 and runs vokpc, through its launcher,
# in this terminal.
# The emulator's state (cards, passwords, log.txt) stays in the demo
# directory between runs; arguments are passed on to vokpc.
# Its modem reaches two remote organisers, at the home numbers of two demo
# cards, whose state (cards.txt, messages.txt) is in remote-berlin and
# remote-edinburgh of the demo directory. VOKORG_OPTIONS adds emulator
# switches (tools/README.md), e.g. --dial 01314960877=nak for a failed call.
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
build="$src/build"
demo=${VOKPC_DEMO:-$HOME/vokpc-demo}

"$src/tools/setup.sh"
# An incremental build of what the demo runs: quick when nothing changed.
cmake -S "$src" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)" --target vokpc vokorg vokconv share_data >/dev/null

mkdir -p "$demo/prog" "$demo/data" "$demo/organiser"
cp "$build"/MSGS.* "$demo/prog/"
for dir in "$build"/HELP-*; do
  [ -d "$dir" ] || continue
  rm -rf "$demo/prog/$(basename "$dir")"
  cp -r "$dir" "$demo/prog/"
done
# The sample card files are copied once, so the user's changes survive.
for sample in DEMO.VOK FRIENDS.VOK; do
  if [ -f "$src/tools/demo/$sample" ] && [ ! -e "$demo/data/$sample" ]; then
    cp "$src/tools/demo/$sample" "$demo/data/"
  fi
done

pty_file="$demo/organiser.pty"
rm -f "$pty_file"
"$build/vokorg" --state "$demo/organiser" --path-file "$pty_file" \
  --remote 0049301234567="$demo/remote-berlin" \
  --remote 01314960877="$demo/remote-edinburgh" ${VOKORG_OPTIONS:-} >"$demo/vokorg.out" 2>&1 &
organiser=$!
stop_organiser() {
  kill "$organiser" 2>/dev/null || true
  wait "$organiser" 2>/dev/null || true
}
trap stop_organiser EXIT

for _ in $(seq 100); do
  [ -s "$pty_file" ] && break
  kill -0 "$organiser" 2>/dev/null || break
  sleep 0.05
done
if [ ! -s "$pty_file" ]; then
  echo "The organiser emulator did not start:" >&2
  cat "$demo/vokorg.out" >&2
  exit 1
fi

export VOKPC_HOME="$demo/prog"
VOKPC_COM1=$(cat "$pty_file")
export VOKPC_COM1
cd "$demo/data"
# Not exec'd: the emulator is stopped when vokpc ends, and its exit code is
# passed on.
status=0
VOKPC_PROGRAM="$build/vokpc" "$src/tools/vokpc-launcher.sh" "$@" || status=$?
exit "$status"
