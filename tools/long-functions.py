#!/usr/bin/env python3
"""Lists the longest function bodies of the tree's C++ sources.

    tools/long-functions.py [-n COUNT] [-t] [PATH...]

Counts the lines of each function from its name to its closing brace (member
functions written in a class too; lambdas inside a function count with it).
-t includes tests/, bench/ and fuzz/ (left out by default). A heuristic
reader of the text, not a compiler: good enough to rank, not to prove.
"""
import argparse
import os
import re
import subprocess
import sys

CONTROL = {"if", "for", "while", "switch", "catch", "return", "sizeof", "decltype", "alignof"}


def blank_out(text):
    """Comments, strings and character literals replaced by blanks, newlines kept."""
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
            out.append(" " * (j - i))
            i = j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append("".join(ch if ch == "\n" else " " for ch in text[i:j]))
            i = j
        elif c == 'R' and text.startswith('R"', i) and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == '_')):
            m = re.match(r'R"([^(\s]*)\(', text[i:])
            if not m:
                out.append(c)
                i += 1
                continue
            end = text.find(")" + m.group(1) + '"', i)
            j = n if end < 0 else end + len(m.group(1)) + 2
            out.append("".join(ch if ch == "\n" else " " for ch in text[i:j]))
            i = j
        elif c in "\"'":
            if c == "'" and i > 0 and text[i - 1].isalnum():  # digit separator 1'000
                out.append(" ")
                i += 1
                continue
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            j = min(j + 1, n)
            out.append(c + " " * (j - i - 2) + c if j - i >= 2 else " ")
            i = j
        else:
            out.append(c)
            i += 1
    return "".join(out)


def matching_open(text, close):
    depth = 0
    for k in range(close, -1, -1):
        if text[k] == ")":
            depth += 1
        elif text[k] == "(":
            depth -= 1
            if depth == 0:
                return k
    return -1


def functions(path):
    text = blank_out(open(path, encoding="utf-8", errors="replace").read())
    found = []
    stack = []  # per open brace: start offset and name of a function body, else None
    for i, c in enumerate(text):
        if c == "{":
            inside = any(s is not None for s in stack)
            entry = None
            if not inside:
                head = text[max(0, i - 400):i]
                m = re.search(r"\)\s*(?:const|noexcept|override|final|mutable|->\s*[\w:<>,&*\s]+|\s)*$", head)
                if m:
                    close = i - len(head) + m.start()
                    open_ = matching_open(text, close)
                    nm = re.search(r"([~\w:]+)\s*(?:<[^<>]*>)?\s*$", text[max(0, open_ - 200):open_]) if open_ > 0 else None
                    if nm and nm.group(1).split("::")[-1] not in CONTROL and not text[:open_].rstrip().endswith("]"):
                        # A constructor's initialiser list: the name is before the ':'.
                        start = open_ - len(nm.group(0)) + (len(nm.group(0)) - len(nm.group(0).lstrip()))
                        entry = (start, nm.group(1))
            stack.append(entry)
        elif c == "}" and stack:
            entry = stack.pop()
            if entry is not None:
                first = text.count("\n", 0, entry[0]) + 1
                last = text.count("\n", 0, i) + 1
                found.append((last - first + 1, path, first, entry[1]))
    return found


def sources(paths, with_tests):
    if not paths:
        files = subprocess.run(["git", "ls-files", "*.cpp", "*.h"], capture_output=True, text=True,
                               check=True).stdout.split()
    else:
        files = []
        for p in paths:
            if os.path.isdir(p):
                for d, _, names in os.walk(p):
                    files += [os.path.join(d, x) for x in names if x.endswith((".cpp", ".h"))]
            else:
                files.append(p)
    skip = () if with_tests else ("tests/", "bench/", "fuzz/")
    return [f for f in files if not f.startswith(skip)]


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("-n", type=int, default=10)
    ap.add_argument("-t", action="store_true")
    ap.add_argument("paths", nargs="*")
    a = ap.parse_args()
    rows = []
    for f in sources(a.paths, a.t):
        rows += functions(f)
    rows.sort(key=lambda r: (-r[0], r[1], r[2]))
    for lines, path, line, name in rows[:a.n]:
        print(f"{lines:5d}  {path}:{line}  {name}")
    over = sum(1 for r in rows if r[0] > 60)
    print(f"{len(rows)} functions, {over} longer than 60 lines", file=sys.stderr)


if __name__ == "__main__":
    main()
