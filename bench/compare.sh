#!/usr/bin/env bash
# Whole processes side by side with what a user would pick instead: vokpc
# and abook on the same cards, vokconv beside cp and abook's converter on the
# same CSV, each on its own 80x25 pty. The cases run interleaved, several
# rounds; the table gives medians, ratios and peak memory, and the link's
# processor share while it talks to the throttled emulator.
#
# Usage: bench/compare.sh [BUILD_DIR] [ROUNDS]
# Needs abook and /usr/bin/time (tools/bench-setup.sh installs them).
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$src/build}" && pwd)
rounds=${2:-7}
run="python3 $src/bench/ptyrun.py"

for tool in abook python3 /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "missing $tool: run tools/bench-setup.sh" >&2; exit 1; }
done
for bin in vokpc vokconv bench/link_bench; do
  [ -x "$build/$bin" ] || { echo "missing $build/$bin: build first" >&2; exit 1; }
done

work=$(mktemp -d /tmp/vokpc-compare.XXXXXX)
trap 'rm -rf "$work"' EXIT
results="$work/results"
: >"$results"

# The organiser's CSV export: 22 quoted fields a line.
make_csv() {
  awk -v n="$1" 'BEGIN {
    for (i = 1; i <= n; i++) {
      printf "\"Person %05d\",\"\",\"12 Some Street\",\"Town\",\"County\",\"AB1\",\"X\",", i
      printf "\"0123-456\",\"Home\",\"0999\",\"Work & Car\""
      for (f = 11; f < 22; f++) printf ",\"\""
      printf "\r\n"
    } }'
}

mkdir -p "$work/text" "$work/small" "$work/snap" "$work/conv" "$work/home"
cd "$work"
for n in 100 2000 2047 20000; do make_csv "$n" >"book$n.csv"; done
"$build/vokconv" book2047.csv text/FULL >/dev/null </dev/null
"$build/vokconv" book100.csv small/SMALL >/dev/null </dev/null
abook --convert --informat csv --infile book2047.csv --outformat abook --outfile full.abook
cp text/FULL.VOK snap/FULL.VOK
# The snapshot is what a save leaves beside the card file.
(cd snap && $run keys --ready "Main menu" --key 'f6=\x1b[17~' --key 'f4=\x1bOS' --key 'enter=\r' \
   --key 'space= ' --key 'esc=\x1b' --quit Q -- "$build/vokpc" /np /f:FULL.VOK >/dev/null) || true
[ -s snap/FULL.BIN ] || { echo "could not make the snapshot" >&2; exit 1; }
export HOME="$work/home" TERM=xterm

# record CASE FIELD... from "key=value" output
record() {
  local name=$1 line=$2
  for pair in $line; do echo "$name ${pair%%=*} ${pair#*=}" >>"$results"; done
}

for round in $(seq "$rounds"); do
  echo "round $round/$rounds" >&2
  record vokpc_text "$(cd text && $run whole -- "$build/vokpc" /np /f:FULL.VOK /k:Q)"
  record abook_quit "$(cd text && $run whole --keys q -- abook --datafile "$work/full.abook")"
  record vokpc_small "$(cd small && $run whole -- "$build/vokpc" /np /f:SMALL.VOK /k:Q)"
  record vokpc_snap "$(cd snap && $run whole -- "$build/vokpc" /np /f:FULL.VOK /k:Q)"
  record vokpc_keys "$(cd text && $run keys --ready "Main menu" --key 'list=\x1bOR' \
     --key 'down=\x1b[B' --key 'pgdn=\x1b[6~' --key 'esc=\x1b' --quit Q -- "$build/vokpc" /np /f:FULL.VOK)"
  record abook_keys "$(cd text && $run keys --ready "2047" --key 'down=\x1b[B' --key 'pgdn=\x1b[6~' \
     --quit q -- abook --datafile "$work/full.abook")"
  for n in 20000 2000; do
    rm -f conv/OUT.VOK conv/out.abook conv/copy.csv
    record "vokconv_$n" "$(cd conv && $run whole -- "$build/vokconv" ../book$n.csv OUT)"
    record "cp_$n" "$(cd conv && $run whole -- cp ../book$n.csv copy.csv)"
    # The floor of a copy that is on the disk when it ends, as vokconv's is.
    record "ddsync_$n" "$(cd conv && $run whole -- dd if=../book$n.csv of=copy.csv bs=64k conv=fsync status=none)"
    record "abookconv_$n" "$(cd conv && $run whole -- abook --convert --informat csv \
       --infile ../book$n.csv --outformat abook --outfile out.abook)"
  done
done

# The link: processor time over wall time while frames go to the throttled
# emulator (in-process, a real pty), beside the line's own limit.
VOKORG="$build/vokorg" "$build/bench/link_bench" --benchmark_filter='throttle:1/delay_ticks:0' \
  --benchmark_format=json --benchmark_min_time=2 2>/dev/null >link.json

python3 - "$results" link.json <<'EOF'
import json, statistics, sys
from collections import defaultdict
values = defaultdict(list)
for line in open(sys.argv[1]):
    case, key, value = line.split()
    try:
        values[(case, key)].append(float(value))
    except ValueError:
        pass
def med(case, key):
    v = values.get((case, key))
    return statistics.median(v) if v else float("nan")
rounds = len(values.get(("vokpc_text", "wall_ms"), []))
load = open("/proc/loadavg").read().split()[0]
print(f"Medians of {rounds} interleaved rounds, each process on its own 80x25 pty "
      f"(load average {load} at the end).\n")
print("| what | VOKPC | peer or floor | ratio | peak memory (VOKPC / peer) |")
print("|---|---|---|---|---|")
def row(what, case, peer, peer_name, key="wall_ms", mem=True, peer_key=None):
    a, b = med(case, key), med(peer, peer_key or key)
    memtext = f"{med(case, 'maxrss_kb') / 1024:.1f} / {med(peer, 'maxrss_kb') / 1024:.1f} MiB" if mem else "-"
    cpu = f", {med(case, 'cpu_ms'):.1f} ms CPU" if key == "wall_ms" else ""
    peer_cpu = f" ({med(peer, 'cpu_ms'):.1f} ms CPU)" if key == "wall_ms" else ""
    print(f"| {what} | {a:.1f} ms{cpu} | {peer_name} {b:.1f} ms{peer_cpu} | {a / b:.2f}x | {memtext} |")
row("start, open 2047 cards, quit", "vokpc_text", "abook_quit", "abook start and quit:")
row("start, open 100 cards, quit", "vokpc_small", "abook_quit", "abook start and quit:")
row("start, open 2047 cards from the snapshot, quit", "vokpc_snap", "abook_quit", "abook start and quit:")
row("Esc in the card list to the main menu", "vokpc_keys", "abook_keys", "abook, a key to the screen (Down):", "esc_ms", False, "down_ms")
row("Down in the card list", "vokpc_keys", "abook_keys", "abook Down:", "down_ms", False)
row("PgDn in the card list", "vokpc_keys", "abook_keys", "abook PgDn:", "pgdn_ms", False)
for n in (20000, 2000):
    row(f"vokconv, {n} CSV records", f"vokconv_{n}", f"cp_{n}", "cp of the file:")
    row(f"vokconv, {n} CSV records", f"vokconv_{n}", f"ddsync_{n}", "a copy synced to the disk (dd conv=fsync):")
    row(f"vokconv, {n} CSV records", f"vokconv_{n}", f"abookconv_{n}", "abook --convert:")
try:
    for b in json.load(open(sys.argv[2]))["benchmarks"]:
        if b.get("error_occurred"):
            continue
        rate = b["name"].split("bit_rate:")[1].split("/")[0]
        share = 100.0 * b["cpu_time"] / b["real_time"]
        print(f"| link CPU, frames to the throttled emulator at {rate} | {share:.1f}% of a core, "
              f"{b['frames_per_s']:.1f} frames/s | line limit {b['line_limit_chars_per_s']:.0f} chars/s, "
              f"reached {b['bytes_per_s']:.0f} | - | - |")
except (OSError, ValueError, KeyError, IndexError) as e:
    print(f"| link CPU | not measured ({e}) | | | |")
EOF
