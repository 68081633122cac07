#!/usr/bin/env bash
# Builds every fuzz harness with clang, optimised, against an instrumented
# library: fuzz/build.sh [BUILDDIR] (default build-fuzz).
set -eo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$src/build-fuzz}
cmake -S "$src" -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DVOKPC_FUZZ=ON -DVOKPC_TESTS=OFF \
    -DVOKPC_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link,address,undefined >/dev/null
cmake --build "$build" -j"${VOKPC_FUZZ_JOBS:-8}"
