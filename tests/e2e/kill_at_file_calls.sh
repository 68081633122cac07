#!/usr/bin/env bash
# Kills the real program at each file call of one session, through its own
# file-fault switch, and starts it again on what the kill left:
#   save      the card file, its backup, its snapshot, the last-file note
#             and the log line
#   handoff   the parked cards of the hand-off
#   merge     a card file merged into the cards (read only)
#   password  the password file, written by the password dialogue
# After every kill each file is the old or the new one whole (the backup
# the older backup or the old file, the snapshot none or the one of the
# card file), and the restarted program finds the cards, or the password,
# that the files hold.
#
# Usage: kill_at_file_calls.sh BUILD_DIR SOURCE_DIR SESSION
set -euo pipefail
build=$(cd "$1" && pwd)
src=$2
session=$3
source "$src/tests/support/e2e.bash"
e2e_init "kill-$session"
work=$(mktemp -d)
trap 'end_tmux || true; rm -rf "$home" "$data" "$work"' EXIT
# Every wait on the program: up to 30 s, as a loaded machine may take long.
screen_wait=300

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
printf '00001\r\nZETA||||||||||\r\n00001\x1a' > "$work/other.VOK"
printf 'OLD PARKED CARDS' > "$work/old.DAT"
# A snapshot the loader refuses (so the text is read) but the save must
# set aside and drop with the old file.
printf 'OLD SNAPSHOT' > "$work/old.BIN"
# The last-file note names the card file (in lower case: the save writes
# it anew in the program's own spelling).
dos_data="C:$(printf '%s' "$data" | tr / '\\\\')"
printf '%s\\CARDS.VOK\r\n\r\n' "$dos_data" | tr '[:upper:]' '[:lower:]' > "$work/old.TXT"
note="$home/VK\$FILE0.TXT"

fresh_files() {
  find "$data" -mindepth 1 -delete
  cp "$work/old.VOK" "$data/CARDS.VOK"
  cp "$work/older.BAK" "$data/CARDS.BAK"
  cp "$work/old.BIN" "$data/CARDS.BIN"
  cp "$work/other.VOK" "$data/OTHER.VOK"
  cp "$work/old.DAT" "$home/VOK_\$BF.DAT"
  cp "$work/old.TXT" "$note"
  rm -f "$home"/VK\$*.TMP "$home/VOK_\$AP.DAT"
}

# Waits until the program has ended (killed or not); when it goes on, the
# calls it made against those of the reference run.
wait_end() {
  for _ in $(seq $((screen_wait * 2))); do [ -f "$data/exit" ] && return 0; sleep 0.1; done
  echo "program did not end" >&2
  shot >&2
  diff "$work/$session.trace" "$work/kill.trace" | sed "s|$home|HOME|; s|$data|DATA|" >&2
  return 1
}

# A key, then the screen it leads to: a key typed ahead of its screen can
# be taken by the one before it.
key_to() {
  keys "$1"
  screen_has "$2" >/dev/null
}

save_session() {
  start_vokpc /f:CARDS
  to_main_menu
  key_to F6 "* * $(message 116) * *"
  key_to F4 "$(message 91)"
  keys Enter
}

handoff_session() {
  start_vokpc /f:CARDS
  to_main_menu
  keys F8
}

merge_session() {
  start_vokpc /f:CARDS
  to_main_menu
  key_to F6 "* * $(message 116) * *"
  key_to F3 "$(message 74)"
  keys OTHER
  keys Enter
}

password_session() {
  start_vokpc /f:CARDS
  to_main_menu
  key_to M-w "$(message 314)"
  key_to c "$(message 248)"
  keys secret
  keys Enter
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

# The reference run of the session: the files it leaves and its calls.
reference() {
  fresh_files
  vokpc_env="VOKPC_TEST_FILE_TRACE='$work/$session.trace'" "${session}_session"
  case $session in
    save)
      screen_has "$(message_part 96)"
      cp "$data/CARDS.VOK" "$work/new.VOK"
      cp "$data/CARDS.BIN" "$work/new.BIN"
      cp "$note" "$work/new.TXT"
      cmp -s "$data/CARDS.BAK" "$work/old.VOK"
      ! cmp -s "$note" "$work/old.TXT" || { echo "the save left the note as it was" >&2; return 1; }
      ;;
    handoff)
      expect_exit 203
      cp "$home/VOK_\$BF.DAT" "$work/new.DAT"
      return
      ;;
    merge) screen_has "$(message_part 84)" ;;
    password) to_main_menu; [ -s "$home/VOK_\$AP.DAT" ] ;;
  esac
  # The session's calls end here; quitting adds more.
  wc -l < "$work/$session.trace" > "$work/calls"
  to_main_menu
  keys "$(quit_key)"
  if [ "$session" != save ]; then keys n; fi
  expect_exit 0
}

# Kills the session at call n and checks that the kill landed on the same
# call as in the reference run.
kill_at() {
  local n=$1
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

# Starts the program again on what the kill left (in the same terminal)
# and waits for the text given.
restart_shows() {
  local text=$1; shift
  restart_vokpc "$@"
  screen_has "$text" >/dev/null 2>&1 || { echo "restart: not on screen: $text" >&2; shot >&2; return 1; }
}

failures=0
fail() { echo "$1" >&2; failures=$((failures + 1)); }
call_name() { sed -n "${1}p" "$work/$session.trace" | cut -d' ' -f2,3 | sed "s|$home|HOME|; s|$data|DATA|"; }
two_cards=" 2 cards "

reference
case $session in
  save) first_call='VK\$SAVE.TMP' ;;
  merge) first_call='OTHER.VOK' ;;
  *) first_call="$home/VK\\\$SAVE.TMP" ;;
esac
first=$(grep -n "$first_call" "$work/$session.trace" | head -n 1 | cut -d: -f1)
if [ "$session" = handoff ]; then last=$(wc -l < "$work/$session.trace"); else last=$(cat "$work/calls"); fi
echo "$session: file calls $first to $last"
for n in $(seq "$first" "$last"); do
  kill_at "$n"
  case $session in
    save)
      file=$(version_of "$data/CARDS.VOK" old.VOK new.VOK)
      backup=$(version_of "$data/CARDS.BAK" older.BAK old.VOK)
      snapshot=$(version_of "$data/CARDS.BIN" old.BIN new.BIN)
      noted=$(version_of "$note" old.TXT new.TXT)
      echo "  killed at $(call_name "$n"): file $file, backup $backup, snapshot $snapshot, note $noted"
      case "$file/$backup" in
        old.VOK/older.BAK | old.VOK/old.VOK | new.VOK/old.VOK) ;;
        *) fail "call $n: card file $file with backup $backup" ;;
      esac
      case "$file/$snapshot" in
        */none | old.VOK/old.BIN | new.VOK/new.BIN) ;;
        *) fail "call $n: card file $file with snapshot $snapshot" ;;
      esac
      case "$noted" in old.TXT | new.TXT) ;; *) fail "call $n: note $noted" ;; esac
      restart_shows "$two_cards" /f:CARDS || fail "call $n: the cards did not come back"
      ;;
    handoff)
      parked=$(version_of "$home/VOK_\$BF.DAT" old.DAT new.DAT)
      echo "  killed at $(call_name "$n"): parked $parked"
      case "$parked" in
        old.DAT) ;;
        new.DAT)
          if restart_shows "$two_cards" /dr; then
            [ ! -e "$home/VOK_\$BF.DAT" ] || fail "call $n: the parked file stayed after its cards came back"
          else
            fail "call $n: the parked cards did not come back"
          fi
          ;;
        *) fail "call $n: parked file $parked" ;;
      esac
      [ "$(version_of "$data/CARDS.VOK" old.VOK)" = old.VOK ] || fail "call $n: card file changed"
      ;;
    merge)
      echo "  killed at $(call_name "$n")"
      [ "$(version_of "$data/CARDS.VOK" old.VOK)" = old.VOK ] || fail "call $n: card file changed"
      [ "$(version_of "$data/OTHER.VOK" other.VOK)" = other.VOK ] || fail "call $n: merged file changed"
      restart_shows "$two_cards" /f:CARDS || fail "call $n: the cards did not come back"
      ;;
    password)
      # The dialogue tells a missing file from one that holds a password;
      # a held one must be the one typed.
      [ -e "$home/VOK_\$AP.DAT" ] && held=new || held=none
      echo "  killed at $(call_name "$n"): password file $held"
      restart_vokpc /f:CARDS
      to_main_menu >/dev/null
      key_to M-w "$(message 314)"
      keys c
      if [ $held = none ]; then
        screen_has "$(message 246 | sed 's/;.*//')" >/dev/null || fail "call $n: a password without its file"
      elif screen_has "$(message 250)" >/dev/null; then
        keys secret
        keys Enter
        screen_has "$(message 248)" >/dev/null || fail "call $n: the password file does not hold the password"
      else
        fail "call $n: the password file asks for no password"
      fi
      ;;
  esac
done

[ "$failures" -eq 0 ] || { echo "$failures kills left broken files" >&2; exit 1; }
echo "kill at file calls e2e ($session): passed"
