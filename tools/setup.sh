#!/usr/bin/env bash
# Installs what the build and the tests need (Debian packages), only when
# something is missing. `setup.sh --only P...` installs just those packages.
set -euo pipefail
packages=(g++ cmake make libgtest-dev libgmock-dev libbenchmark-dev
          libncurses-dev tmux clang clang-format abook khard python3-vobject)
if [ "${1:-}" = --only ]; then
  shift
  packages=("$@")
fi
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
