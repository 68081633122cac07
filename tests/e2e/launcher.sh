#!/usr/bin/env bash
# The launcher against a stand-in program that records its words and ends
# with the codes it is told to: each hand-off code must lead to the start the
# next run needs, and the parked cards must come back on the next start.
set -euo pipefail
build=$1
src=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
launcher="$src/tools/vokpc-launcher.sh"

mkdir -p "$work/home" "$work/data"
cat >"$work/program" <<'STUB'
#!/usr/bin/env bash
printf '%s\n' "$*" >>"$STUB_LOG"
code=$(head -n 1 "$STUB_CODES")
sed -i 1d "$STUB_CODES"
case $code in
  203 | 201) touch "$VOKPC_HOME/VOK_\$BF.DAT" ;;
  202) touch "$VOKPC_HOME/VOK_\$BF.DAT" "$VOKPC_HOME/VOK_P.TXT"
       printf 'VOK_P /f:VOK_P.TXT /y:12 "/p:Press any key; $(touch pwned)" /l\r\n' >VOK_P.BAT ;;
  0) rm -f "$VOKPC_HOME/VOK_\$BF.DAT" ;;
esac
exit "$code"
STUB
chmod +x "$work/program"
export VOKPC_PROGRAM="$work/program" VOKPC_HOME="$work/home"
export STUB_LOG="$work/log" STUB_CODES="$work/codes"
fail() { echo "FAIL: $*" >&2; echo "--- log:" >&2; cat "$work/log" >&2 || true; exit 1; }

run_case() { # codes... ; runs the launcher in data/ with /l:GR /f:X.VOK
  printf '%s\n' "$@" >"$work/codes"
  : >"$work/log"
  status=0
  (cd "$work/data" && "$launcher" /l:GR /f:X.VOK /np) 2>"$work/stderr" || status=$?
}

# 201 restarts with /so and the session options, not the card file.
run_case 201 0
[ "$status" = 0 ] || fail "201 then 0 ended with $status"
[ "$(cat "$work/log")" = $'/l:GR /f:X.VOK /np\n/so /l:GR /np' ] || fail "201 restart"

# 202 without a formatter says where the print file is, then /pr.
run_case 202 0
grep -q "VOK_P.TXT" "$work/stderr" || fail "no word on the print file: $(cat "$work/stderr")"
[ "$(sed -n 2p "$work/log")" = "/pr /l:GR /np" ] || fail "202 restart"

# 202 with a formatter runs it in the program directory with the batch line's
# words, quotes kept together and nothing in them run.
cat >"$work/home/VOK_P.COM" <<'FMT'
#!/usr/bin/env bash
{ pwd; for a in "$@"; do printf '[%s]\n' "$a"; done; } >"$STUB_LOG.formatter"
FMT
chmod +x "$work/home/VOK_P.COM"
run_case 202 0
expected="$work/home
[/f:VOK_P.TXT]
[/y:12]
[/p:Press any key; \$(touch pwned)]
[/l]"
[ "$(cat "$work/log.formatter")" = "$expected" ] || fail "formatter words: $(cat "$work/log.formatter")"
[ ! -e "$work/home/pwned" ] && [ ! -e "$work/data/pwned" ] || fail "batch text was run"
rm "$work/home/VOK_P.COM"

# 203 ends with 203; the next start reloads the parked cards with /dr.
run_case 203
[ "$status" = 203 ] || fail "203 ended with $status"
run_case 0
[ "$(cat "$work/log")" = "/dr /l:GR /np" ] || fail "parked cards not reloaded: $(cat "$work/log")"
# Nothing parked: the user's words as given.
run_case 0
[ "$(cat "$work/log")" = "/l:GR /f:X.VOK /np" ] || fail "plain start"
# An unattended run never picks the parked cards up in its place.
touch "$work/home/VOK_\$BF.DAT"
printf '0\n' >"$work/codes"; : >"$work/log"
(cd "$work/data" && "$launcher" /rs:X.VOK) || fail "unattended run"
[ "$(cat "$work/log")" = "/rs:X.VOK" ] || fail "unattended run got $(cat "$work/log")"
# Other codes pass through.
run_case 2
[ "$status" = 2 ] || fail "code 2 became $status"
echo "launcher: ok"
