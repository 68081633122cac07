#!/usr/bin/env bash
# Fails when a C++ file of the tree is not in the style of .clang-format, and
# names the file; `clang-format -i FILE` puts it right.
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
cd "$src"
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror
else
  find . -path ./build\* -prune -o \( -name '*.cpp' -o -name '*.h' \) -print0 |
    xargs -0 clang-format --dry-run --Werror
fi
