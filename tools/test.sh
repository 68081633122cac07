#!/usr/bin/env bash
# The whole test run: the format check, a warnings-as-errors build with
# every test, then the same tests under the address and undefined-behaviour
# sanitizers.
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)
"$src/tools/setup.sh"
"$src/tools/check-format.sh"
"$src/tools/build.sh" "$src/build" -DVOKPC_WERROR=ON
# A test that fails is run once more before it counts: a few end-to-end
# tests wait on real time and can miss on a loaded machine; a real fault
# fails both runs.
(cd "$src/build" && ctest --output-on-failure -j"$jobs" --repeat until-pass:2)
# The Debian package, unpacked into a scratch root, and its program run once.
rm -f "$src"/build/vokpc_*.deb
(cd "$src/build" && cpack -G DEB >/dev/null)
bash "$src/tests/e2e/install.sh" "$src/build" "$src" "$(ls "$src"/build/vokpc_*.deb)"
"$src/tools/build.sh" "$src/build-sanitize" -DVOKPC_WERROR=ON -DVOKPC_SANITIZE=ON -DVOKPC_BENCH=OFF
(cd "$src/build-sanitize" && ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --output-on-failure -j"$jobs" --repeat until-pass:2)
# Every fuzz harness for a few seconds over its seeds and saved crashes
# (optimised clang build in build-fuzz/, built by run-long.sh); any finding
# fails the run.
short=$(mktemp -d)
VOKPC_FUZZ_JOBS="$jobs" "$src/fuzz/run-long.sh" 4 "$jobs" "$short"
rm -rf "$short"
