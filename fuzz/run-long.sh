#!/usr/bin/env bash
# Runs every fuzz harness for up to TIME seconds each (or ten million runs,
# whichever comes first), N harnesses at a time, and prints a table of runs,
# coverage and findings per harness. Builds build-fuzz/ first.
#
#   fuzz/run-long.sh TIME N [WORKDIR] [HARNESS...]
#
# Corpora grow in WORKDIR/corpus/<harness> (the tree's seeds are read only),
# findings land in WORKDIR/findings/<harness>/, logs in WORKDIR/logs/.
# VOKPC_FUZZ_RUNS, VOKPC_FUZZ_SEEDS (a directory of seed directories) and
# VOKPC_FUZZ_MAX_LEN change the run limit, the seeds and -max_len;
# VOKPC_FUZZ_BUILD names a build directory to take as it is.
set -eo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
time=${1:?usage: run-long.sh TIME N [WORKDIR] [HARNESS...]}
cores=${2:?usage: run-long.sh TIME N [WORKDIR] [HARNESS...]}
work=${3:-/tmp/vokpc-fuzz-long}
shift $(($# < 3 ? $# : 3))
runs=${VOKPC_FUZZ_RUNS:-10000000}
seeds=${VOKPC_FUZZ_SEEDS:-$src/fuzz/seeds}
build=${VOKPC_FUZZ_BUILD:-$src/build-fuzz}

# A build directory named from outside is taken as it is.
[[ -n $VOKPC_FUZZ_BUILD ]] || "$src/fuzz/build.sh" "$build" >/dev/null
if (($# > 0)); then
    harnesses=("$@")
else
    mapfile -t harnesses < <(cd "$src/fuzz" && ls ./*_fuzz.cpp | sed 's|^\./||; s|_fuzz\.cpp$||')
fi
mkdir -p "$work/logs"

run_one() {
    local h=$1
    mkdir -p "$work/corpus/$h" "$work/findings/$h"
    local dirs=()
    [[ -d $seeds/$h ]] && dirs+=("$seeds/$h")
    [[ -d $src/fuzz/crashes/$h ]] && dirs+=("$src/fuzz/crashes/$h")
    local dict=()
    [[ -f $src/fuzz/dicts/$h.dict ]] && dict=(-dict="$src/fuzz/dicts/$h.dict")
    # Large inputs (a full store, 64 KiB lines) are kept, but the quick ones
    # are mutated more often, so that the runs are spent in the readers.
    "$build/fuzz/${h}_fuzz" -max_total_time="$time" -runs="$runs" -timeout=20 \
        -entropic_scale_per_exec_time=1 \
        -rss_limit_mb=3072 -max_len="$(max_len "$h")" -print_final_stats=1 \
        "${dict[@]}" -artifact_prefix="$work/findings/$h/" \
        "$work/corpus/$h" "${dirs[@]}" >"$work/logs/$h.log" 2>&1 || true
}

# Inputs up to the largest seed: a full store, a file past the entry
# limit, a 64 KiB line.
max_len() {
    if [[ -n $VOKPC_FUZZ_MAX_LEN ]]; then
        echo "$VOKPC_FUZZ_MAX_LEN"
        return
    fi
    case $1 in
    password_file | hand_off | last_file | drive_table | command_line) echo 70000 ;;
    terminal_input | link_frames | link_session | remote_ops) echo 70000 ;;
    *) echo 262144 ;;
    esac
}
export -f run_one max_len
export src work time runs build seeds

started=$(date +%s)
printf '%s\n' "${harnesses[@]}" | xargs -P "$cores" -I{} bash -c 'run_one {}'
ended=$(date +%s)

printf '%-16s %10s %8s %8s %8s %8s %9s %8s %s\n' harness runs exec/s seconds cov ft corpus findings slow
total=0
for h in "${harnesses[@]}"; do
    log=$work/logs/$h.log
    # A harness that stopped at its first input has no figures: "?".
    r=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    e=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
    cov=$( (grep -o 'cov: [0-9]*' "$log" || true) | tail -1 | cut -d' ' -f2)
    ft=$( (grep -o 'ft: [0-9]*' "$log" || true) | tail -1 | cut -d' ' -f2)
    corp=$(find "$work/corpus/$h" -type f | wc -l)
    # A slow unit is one input that once took over 10 s: noted, no finding.
    found=$(find "$work/findings/$h" -type f ! -name 'slow-unit-*' | wc -l)
    slow=$(find "$work/findings/$h" -type f -name 'slow-unit-*' | wc -l)
    secs=$(( ${r:-0} / (${e:-0} > 0 ? ${e:-1} : 1) ))
    total=$((total + found))
    printf '%-16s %10s %8s %8s %8s %8s %9s %8s %s\n' "$h" "${r:-?}" "${e:-?}" "$secs" "${cov:-?}" \
        "${ft:-?}" "$corp" "$found" "$slow"
done
echo "wall time $((ended - started)) s, $cores at a time, at most $time s or $runs runs each"
((total == 0)) || { echo "findings: $work/findings/"; exit 1; }
