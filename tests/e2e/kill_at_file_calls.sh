#!/usr/bin/env bash
# Kills the real program at each file call of a save (the card file, its
# backup, its snapshot and the log line) and of the hand-off's parked cards,
# through its own file-fault switch. After every kill the card file is the
# old or the new one whole, the backup the older backup or the old file
# whole, the snapshot none or the one that belongs to the card file, and
# the parked file the old or the new one whole.
set -euo pipefail
build=$(cd "$1" && pwd)
src=$2
source "$src/tests/support/e2e.bash"
e2e_init kill
work=$(mktemp -d)
trap 'tmux -L "$sock" kill-server 2>/dev/null || true; rm -rf "$home" "$data" "$work"' EXIT

# The old file has one line per field, so that the save writes other bytes.
field_lines() {
  printf '%s\r\n' "$@"
}
{
  printf '00001\r\n'; field_lines ADAMS "1 ROAD" "" "" "" 0123 HOME "" "" "" ""
  printf '00002\r\n'; field_lines BAKER "" "" "" "" . "" "" "" "" ""
  printf '00002\x1a'
} > "$work/old.VOK"
printf '00001\r\nOLDEST||||||||||\r\n00001\x1a' > "$work/older.BAK"
printf 'OLD PARKED CARDS' > "$work/old.DAT"
# A snapshot the loader refuses (so the text is read) but the save must
# set aside and drop with the old file.
printf 'OLD SNAPSHOT' > "$work/old.BIN"

fresh_files() {
  find "$data" -mindepth 1 -delete
  cp "$work/old.VOK" "$data/CARDS.VOK"
  cp "$work/older.BAK" "$data/CARDS.BAK"
  cp "$work/old.BIN" "$data/CARDS.BIN"
  cp "$work/old.DAT" "$home/VOK_\$BF.DAT"
  rm -f "$home"/VK\$*
}

# Waits until the program has ended (killed or not).
wait_end() {
  for _ in $(seq 100); do [ -f "$data/exit" ] && return 0; sleep 0.1; done
  echo "program did not end" >&2; shot >&2; return 1
}

save_session() {
  start_vokpc /f:CARDS
  to_main_menu
  keys F6
  keys F4
  keys Enter
}

handoff_session() {
  start_vokpc /f:CARDS
  to_main_menu
  keys F8
}

# Which of the known versions a file is: its name, or "none"/"other".
version_of() {
  local file=$1; shift
  [ -e "$file" ] || { echo none; return; }
  local v
  for v in "$@"; do
    if cmp -s "$file" "$work/$v"; then echo "$v"; return; fi
  done
  echo other
}

# The reference run of a session: the files it leaves and its calls.
reference() {
  local session=$1
  fresh_files
  vokpc_env="VOKPC_TEST_FILE_TRACE='$work/$session.trace'" "${session}_session"
  if [ "$session" = save ]; then
    screen_has "$(message 96 | sed 's/%d.*//')"
    cp "$data/CARDS.VOK" "$work/new.VOK"
    cp "$data/CARDS.BIN" "$work/new.BIN"
    cmp -s "$data/CARDS.BAK" "$work/old.VOK"
    to_main_menu
    keys "$(quit_key)"
    expect_exit 0
  else
    expect_exit 203
    cp "$home/VOK_\$BF.DAT" "$work/new.DAT"
  fi
}

# Kills a session at call n and checks that the kill landed on the same
# call as in the reference run.
kill_at() {
  local session=$1 n=$2
  fresh_files
  rm -f "$work/kill.trace"
  vokpc_env="VOKPC_TEST_FILE_TRACE='$work/kill.trace' VOKPC_TEST_FILE_FAULT=kill:$n" \
    "${session}_session"
  wait_end
  grep -q 'EXIT=137$' "$data/exit" || { echo "call $n: not killed: $(cat "$data/exit")" >&2; return 1; }
  local want got
  want=$(sed -n "${n}p" "$work/$session.trace")
  got=$(tail -n 1 "$work/kill.trace")
  [ "$want" = "$got" ] || { echo "call $n: killed at '$got', expected '$want'" >&2; return 1; }
}

failures=0
fail() { echo "$1" >&2; failures=$((failures + 1)); }

reference save
first=$(grep -n 'VK\$SAVE.TMP' "$work/save.trace" | head -n 1 | cut -d: -f1)
last=$(grep -n "$data/" "$work/save.trace" | tail -n 1 | cut -d: -f1)
echo "save: file calls $first to $last"
for n in $(seq "$first" "$last"); do
  kill_at save "$n"
  file=$(version_of "$data/CARDS.VOK" old.VOK new.VOK)
  backup=$(version_of "$data/CARDS.BAK" older.BAK old.VOK)
  snapshot=$(version_of "$data/CARDS.BIN" old.BIN new.BIN)
  echo "  killed at $(sed -n "${n}p" "$work/save.trace" | cut -d' ' -f1,2): file $file, backup $backup, snapshot $snapshot"
  case "$file/$backup" in
    old.VOK/older.BAK | old.VOK/old.VOK | new.VOK/old.VOK) ;;
    *) fail "call $n: card file $file with backup $backup" ;;
  esac
  case "$file/$snapshot" in
    */none | old.VOK/old.BIN | new.VOK/new.BIN) ;;
    *) fail "call $n: card file $file with snapshot $snapshot" ;;
  esac
done

reference handoff
first=$(grep -n "$home/VK\\\$SAVE.TMP" "$work/handoff.trace" | head -n 1 | cut -d: -f1)
last=$(wc -l < "$work/handoff.trace")
echo "hand-off: file calls $first to $last"
for n in $(seq "$first" "$last"); do
  kill_at handoff "$n"
  parked=$(version_of "$home/VOK_\$BF.DAT" old.DAT new.DAT)
  echo "  killed at $(sed -n "${n}p" "$work/handoff.trace" | cut -d' ' -f1,2): parked $parked"
  case "$parked" in
    old.DAT | new.DAT) ;;
    *) fail "call $n: parked file $parked" ;;
  esac
  [ "$(version_of "$data/CARDS.VOK" old.VOK)" = old.VOK ] || fail "call $n: card file changed"
done

[ "$failures" -eq 0 ] || { echo "$failures kills left broken files" >&2; exit 1; }
echo "kill at file calls e2e: passed"
