#!/usr/bin/env bash
# --help and --version of every program: answered on stdout before the
# program's own words, with status 0, no terminal and no file touched; a
# stdout that cannot take the text is a failure.
set -euo pipefail
build=$1
src=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
version=$(sed -n 's/^project(vokpc VERSION \([0-9.]*\).*/\1/p' "$src/CMakeLists.txt")
fail() { echo "FAIL: $*" >&2; exit 1; }

for program in vokpc vokconv vokmsg vokorg; do
  for words in "--help" "--version" "/np --help" "IN.CSV --version"; do
    # shellcheck disable=SC2086
    status=0
    (cd "$work" && VOKPC_HOME="$work" "$build/$program" $words </dev/null >"$work/out" 2>"$work/err") || status=$?
    [ "$status" = 0 ] || fail "$program $words ended with $status"
    [ ! -s "$work/err" ] || fail "$program $words wrote to stderr: $(cat "$work/err")"
    case $words in
      *--help) grep -q "^Usage: $program" "$work/out" || fail "$program $words: $(head -3 "$work/out")" ;;
      *) [ "$(cat "$work/out")" = "$program (VOKPC) $version" ] || fail "$program $words: $(cat "$work/out")" ;;
    esac
    left=$(cd "$work" && ls -A | grep -v '^out$\|^err$' || true)
    [ -z "$left" ] || fail "$program $words left files: $left"
  done
  status=0
  "$build/$program" --help >/dev/full 2>/dev/null || status=$?
  [ "$status" = 1 ] || fail "$program --help into a full stdout ended with $status"
done

# The man pages render cleanly and name every option the programs take.
command -v man >/dev/null || { echo "SKIP: man missing, the options passed but the pages were not checked"; exit 77; }
for page in vokpc vokconv vokorg; do
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$src/man/$page.1" 2>&1 >"$work/$page.txt")
  [ -z "$warnings" ] || fail "$page.1: $warnings"
done
grep -o '"/[a-z0-9]*:\?"' "$src/core/options.cpp" | tr -d '"' | sort -u >"$work/dos_options"
[ "$(wc -l <"$work/dos_options")" -gt 30 ] || fail "the option table was not found"
while read -r option; do
  grep -qF -- "$option" "$work/vokpc.txt" || fail "vokpc.1 does not name $option"
done <"$work/dos_options"
"$build/vokorg" --help | grep -o '^  --[a-z-]*' | sed 's/^ *//' | while read -r option; do
  grep -qF -- "$option" "$work/vokorg.txt" || fail "vokorg.1 does not name $option"
done
echo "standard options: ok"
