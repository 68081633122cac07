#!/usr/bin/env bash
# Installs what bench/compare.sh runs beside the programs (Debian packages):
# abook as the peer a user would pick, GNU time for peak memory, python3 for
# the pty driver. Only for benchmarking; the build and the tests need none.
set -euo pipefail
packages=(abook time python3)
missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  $sudo_cmd apt-get update -q
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -q "${missing[@]}"
fi
