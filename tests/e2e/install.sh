#!/usr/bin/env bash
# The installed program: `cmake --install` into a scratch root (or, given a
# package as the third word, the package unpacked there) puts the launcher,
# the tools, the shared files and the man pages in place; the installed
# vokpc, with no VOKPC_HOME, makes its private program directory on first
# run, shows the shipped texts, parks the cards with the hand-off item and
# gets them back on the next start.
set -euo pipefail
build=$(cd "$1" && pwd)
src=$2
package=${3:-}
source "$src/tests/support/e2e.bash"
e2e_init install
root=$(mktemp -d)
trap 'end_tmux || true; rm -rf "$home" "$data" "$root"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

if [ -n "$package" ]; then
  dpkg-deb -x "$package" "$root"
else
  cmake --install "$build" --prefix "$root/usr" >/dev/null
fi
prefix=$root/usr
for file in bin/vokpc bin/vokconv bin/vokorg bin/vokmsg libexec/vokpc/vokpc \
  share/vokpc/MSGS.UK share/vokpc/MSGS.UKS share/vokpc/HELP-UK/HELP.1 \
  share/man/man1/vokpc.1 share/man/man1/vokconv.1 share/man/man1/vokorg.1; do
  [ -e "$prefix/$file" ] || fail "not installed: $file"
done
[ "$("$prefix/bin/vokconv" --version)" = "$("$build/vokconv" --version)" ] || fail "vokconv --version"
if command -v man >/dev/null; then
  MANPATH="$prefix/share/man" MANWIDTH=80 man vokpc 2>/dev/null | grep -q "VOKPC_HOME" ||
    fail "man vokpc does not show the installed page"
fi

user=$root/user
mkdir -p "$user"
cp "$src/tools/demo/DEMO.VOK" "$data/"
start_installed() {
  rm -f "$data/exit"
  end_tmux
  tmux -L "$sock" new-session -d -x 80 -y 25 -e TERM=xterm-256color \
    "cd '$data' && env -u VOKPC_HOME -u XDG_DATA_HOME HOME='$user' VOKPC_COM1=/nonexistent VOKPC_COM2=/nonexistent '$prefix/bin/vokpc' /np $*; echo EXIT=\$? > '$data/exit'; sleep 60"
  sleep 1
}
private=$user/.local/share/vokpc

start_installed /f:DEMO.VOK
to_main_menu
screen_has "$(message 346 | cut -c1-12)"
[ -d "$private" ] || fail "no program directory made"
[ "$(stat -c %a "$private")" = 700 ] || fail "program directory mode $(stat -c %a "$private")"
[ -L "$private/MSGS.UK" ] || fail "the shared messages are not linked in"
keys F8
expect_exit 203 || fail "the hand-off did not end with 203"
[ -f "$private/VOK_\$BF.DAT" ] || fail "no parked cards in the program directory"
[ ! -e "$prefix/share/vokpc/VOK_\$BF.DAT" ] || fail "parked cards written into the install"

# The next start, with no file named, brings the parked cards back.
start_installed
to_main_menu
screen_has "DEMO.VOK"
[ ! -e "$private/VOK_\$BF.DAT" ] || fail "parked cards not taken back"
keys "$(quit_key)"
sleep 0.5
shot | grep -qF "$(message 331 | cut -c1-12)" && keys "$(message 3 | cut -c2)"
expect_exit 0 || fail "quit did not end with 0"
echo "install: ok"
