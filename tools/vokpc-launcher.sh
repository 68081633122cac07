#!/usr/bin/env bash
# vokpc as the user runs it: starts the program and plays the hand-off of its
# exit codes. 201 (settings item): the cards were parked, start again with /so.
# 202 (print job): run the print formatter that VOK_P.BAT names, then start
# again with /pr. 203 (hand-off item): end; the next start reloads the parked
# cards with /dr. Any other code ends the launcher with that code.
set -uo pipefail

here=$(cd "$(dirname "$(readlink -f "$0")")" && pwd)
program=${VOKPC_PROGRAM:-}
if [ -z "$program" ]; then
  for candidate in "$here/../libexec/vokpc/vokpc" "$here/vokpc-program" "$here/vokpc"; do
    if [ -x "$candidate" ] && [ "$(readlink -f "$candidate")" != "$(readlink -f "$0")" ]; then
      program=$candidate
      break
    fi
  done
fi
if [ -z "$program" ] || [ ! -x "$program" ]; then
  echo "vokpc: the program is not installed beside this launcher (set VOKPC_PROGRAM)" >&2
  exit 1
fi

# --help and --version are the program's own.
for word in "$@"; do
  case $word in --help | --version) exec "$program" "$@" ;; esac
done

# The program directory, found as the program finds it.
program_dir() {
  if [ -n "${VOKPC_HOME:-}" ]; then
    printf '%s\n' "$VOKPC_HOME"
    return
  fi
  local dir
  dir=$(dirname "$(readlink -f "$program")")
  if compgen -G "$dir/[Mm][Ss][Gg][Ss].*" >/dev/null; then
    printf '%s\n' "$dir"
  else
    printf '%s\n' "${XDG_DATA_HOME:-$HOME/.local/share}/vokpc"
  fi
}

# The first file in DIR whose name is NAME in any case (DOS names).
find_nocase() {
  local dir=$1 name=$2 entry
  for entry in "$dir"/*; do
    [ -e "$entry" ] || continue
    if [ "${entry##*/}" = "$name" ] || [ "$(basename "$entry" | tr '[:lower:]' '[:upper:]')" = "$name" ]; then
      printf '%s\n' "$entry"
      return 0
    fi
  done
  return 1
}

# Options worth keeping across a restart (language, port, speed, display,
# link details); the card file, unattended runs and start-up shortcuts are
# for the first start only. Prefixes in the program's own matching order.
kept=()
unattended=0
for word in "$@"; do
  lower=$(printf '%s' "$word" | tr '[:upper:]' '[:lower:]')
  case $lower in
    /t:* | /sr:* | /m:* | /rs:* | /z* | /h*) unattended=1 ;;
    /lf:* | /p:* | /b:* | /buff:* | /w:* | /xw:* | /np* | /mo* | /up* | /pc:* | /ac:* | /x:* | /c* | /dt:* | /t* | /s8* | /l:* | /ps:*)
      kept+=("$word") ;;
  esac
done

# The formatter's words from the one line of VOK_P.BAT, quotes honoured and
# nothing else interpreted: the line is data, never shell text.
formatter_words() {
  local line=$1 word="" quoted=0 have=0 ch i
  line=${line%$'\r'}
  for ((i = 0; i < ${#line}; i++)); do
    ch=${line:i:1}
    if [ "$ch" = '"' ]; then
      quoted=$((1 - quoted))
      have=1
    elif [ "$ch" = ' ' ] && [ $quoted -eq 0 ]; then
      [ $have -eq 1 ] && printf '%s\0' "$word"
      word="" have=0
    else
      word+=$ch
      have=1
    fi
  done
  [ $have -eq 1 ] && printf '%s\0' "$word"
}

run_formatter() {
  local dir=$1 batch formatter line words=()
  formatter=$(find_nocase "$dir" VOK_P.COM) || formatter=""
  batch=$(find_nocase . VOK_P.BAT) || batch=""
  if [ -n "$formatter" ] && [ -x "$formatter" ] && [ -n "$batch" ]; then
    IFS= read -r line <"$batch" || true
    mapfile -d '' words < <(formatter_words "$line")
    # The batch line starts with the formatter's own name.
    [ ${#words[@]} -gt 0 ] && words=("${words[@]:1}")
    (cd "$dir" && "$formatter" "${words[@]}") ||
      echo "vokpc: the print formatter ended with status $?" >&2
    return
  fi
  local text
  text=$(find_nocase "$dir" VOK_P.TXT) || text="$dir/VOK_P.TXT"
  echo "vokpc: no print formatter (VOK_P.COM) in $dir; the print file is $text" >&2
}

home=$(program_dir)
args=("$@")
if [ $unattended -eq 0 ] && find_nocase "$home" 'VOK_$BF.DAT' >/dev/null; then
  # Cards parked by the last run's hand-off come back before anything else.
  args=(/dr "${kept[@]}")
fi
while :; do
  status=0
  "$program" "${args[@]}" || status=$?
  case $status in
    201) args=(/so "${kept[@]}") ;;
    202)
      run_formatter "$home"
      args=(/pr "${kept[@]}")
      ;;
    *) exit "$status" ;;
  esac
done
