#!/usr/bin/env python3
"""Compares a card file with the organiser emulator's state, card by card.

  link_state.py index VOK STATE MARKS   the card index holds exactly the
                                        cards of VOK whose mark is in MARKS
                                        ('.' none, '+', '-', '*')
  link_state.py backup STATE VOK MARKS  the backup area holds exactly them
  link_state.py index-within VOK STATE MARKS
  link_state.py backup-within STATE VOK MARKS
                                        as index and backup, but the
                                        organiser may lack some of them
                                        (a transfer that stopped); the
                                        backup area by texts
  link_state.py file-has VOK STATE MARK every card of the backup area is in
                                        VOK once, with that mark
  link_state.py count STATE FILE        the number of cards in cards.txt or
                                        backup.txt
"""
import re
import sys

HEADER = re.compile(r"^([+\-*]?)(\d{5})$")


def unescape(text):
    out, i = [], 0
    while i < len(text):
        c = text[i]
        if c == "\\" and i + 1 < len(text):
            n = text[i + 1]
            if n == "x":
                out.append(chr(int(text[i + 2:i + 4], 16)))
                i += 4
                continue
            out.append({"n": "\n", "r": "\r", "t": "\t", "\\": "\\"}.get(n, n))
            i += 2
            continue
        out.append(c)
        i += 1
    return "".join(out)


def organiser(state, name):
    cards = {}
    with open(f"{state}/{name}", encoding="latin-1") as f:
        for line in f:
            line = line.rstrip("\r\n")
            if not line or line.startswith("#"):
                continue
            number, text = line.split("\t", 1)
            cards[int(number)] = unescape(text)
    return cards


def card_file(path):
    """(mark, number, text) of every card; the text as the organiser keeps
    it: fields joined by LF, '&' removed."""
    entries, current = [], None
    with open(path, encoding="latin-1", newline="") as f:
        for raw in f.read().split("\n"):
            line = raw.rstrip("\r")
            if "\x1a" in line:
                break
            m = HEADER.match(line)
            if m:
                current = [m.group(1) or ".", int(m.group(2)), []]
                entries.append(current)
            elif current is not None and not line.startswith("."):
                current[2].append(line)
    cards = []
    for mark, number, lines in entries:
        fields = "|".join(lines).split("|")
        cards.append((mark, number, "\n".join(fields).replace("&", "")))
    return cards


def report(label, want, got):
    if want == got:
        return 0
    for n in sorted(set(want) | set(got)):
        if want.get(n) != got.get(n):
            print(f"{label}: card {n}: expected {want.get(n)!r}, organiser {got.get(n)!r}")
    return 1


def main(argv):
    cmd = argv[1]
    if cmd in ("index", "backup", "index-within", "backup-within"):
        index = cmd.startswith("index")
        vok, state, marks = (argv[2], argv[3], argv[4]) if index else (argv[3], argv[2], argv[4])
        want = {n: t for m, n, t in card_file(vok) if m in marks}
        got = organiser(state, "cards.txt" if index else "backup.txt")
        if cmd == "backup-within":
            # A restore numbers the backup area its own way: texts count.
            left = sorted(want.values())
            for n, t in sorted(got.items()):
                if t not in left:
                    print(f"backup card {n} is no card of the file: {t!r}")
                    return 1
                left.remove(t)
            return 0
        if cmd == "index-within":
            want = {n: t for n, t in want.items() if n in got}
        return report(cmd, want, got)
    if cmd == "file-has":
        vok, state, mark = argv[2], argv[3], argv[4]
        texts = [t for m, n, t in card_file(vok) if m == mark]
        bad = 0
        for n, t in organiser(state, "backup.txt").items():
            if texts.count(t) != 1:
                print(f"backup card {n} is in the card file {texts.count(t)} times with mark {mark}")
                bad = 1
        return bad
    if cmd == "count":
        print(len(organiser(argv[2], argv[3])))
        return 0
    print(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
