#!/usr/bin/env bash
# Installs what bench/compare.sh runs beside the programs (Debian packages):
# abook as the peer a user would pick, GNU time for peak memory, python3 for
# the pty driver. Only for benchmarking; the build and the tests need none.
set -euo pipefail
exec "$(dirname "$0")/setup.sh" --only abook time python3
