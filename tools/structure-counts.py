#!/usr/bin/env python3
"""Counts what makes the call graph hard to follow, for a tree of sources.

    tools/structure-counts.py [ROOT]

Tables of function pointers (structs with `(*name)(` members) and their
entries; the entries no source assigns by name (a brace initialiser is not seen,
so those are to be checked by hand);
the `if` guards that test an entry before it is called; singletons
(functions that hand out a reference to a function-local static); message
number constants and the numbers named more than once; the ten longest
functions. Tests, benchmarks and fuzz harnesses are left out. A reader of
the text, not a compiler: exact enough to compare two versions of the tree.
"""
import os
import re
import runpy
import sys
import types
from collections import defaultdict

here = os.path.dirname(os.path.abspath(__file__))
# The function finder of long-functions.py, whose name is no module name.
lf = types.SimpleNamespace(**runpy.run_path(os.path.join(here, "long-functions.py")))

root = sys.argv[1] if len(sys.argv) > 1 else "."
files = []
for d, dirs, names in os.walk(root):
    rel = os.path.relpath(d, root)
    if rel.split(os.sep)[0] in ("tests", "bench", "fuzz", "build", ".git") or "build" in rel.split(os.sep)[0]:
        dirs[:] = []
        continue
    files += [os.path.join(d, n) for n in names if n.endswith((".cpp", ".h", ".def"))]
text = {f: lf.blank_out(open(f, encoding="utf-8", errors="replace").read()) for f in files}
raw = {f: open(f, encoding="utf-8", errors="replace").read() for f in files}


def closing(t, start, pair):
    """The offset of the bracket that closes the one just before start."""
    depth, i = 1, start
    while depth and i < len(t):
        depth += {pair[0]: 1, pair[1]: -1}.get(t[i], 0)
        i += 1
    return i - 1


# Tables of function pointers.
tables = {}
for f, t in text.items():
    for m in re.finditer(r"struct\s+(\w+)\s*\{", t):
        body = t[m.end():closing(t, m.end(), "{}")]
        entries = re.findall(r"\(\s*\*\s*(\w+)\s*\)\s*\(", body)
        if entries:
            tables[m.group(1)] = (os.path.relpath(f, root), entries)
all_text = "\n".join(text.values())
print("Tables of function pointers:", len(tables))
total = unset = 0
entry_names = set()
for name, (f, entries) in sorted(tables.items()):
    missing = [e for e in entries
               if not re.search(r"\.\s*%s\s*=[^=]" % e, all_text) and not re.search(r"\b%s\s*=\s*[&\w\[]" % e, all_text.replace(name, ""))]
    total += len(entries)
    unset += len(missing)
    entry_names.update(entries)
    print(f"  {name:18s} {len(entries):3d} entries  ({f})" +
          (f"; no assignment by name: {', '.join(missing)}" if missing else ""))
print("  entries in all:", total, "; with no assignment by name:", unset,
      "(brace initialisation is not seen: check these by hand)")

guards = 0
for t in text.values():
    for m in re.finditer(r"\bif\s*\(", t):
        cond = t[m.end():closing(t, m.end(), "()")]
        for e in entry_names:
            if re.search(r"[.>]\s*%s\b(?!\s*\()" % e, cond):
                guards += 1
                break
print("if guards on an entry:", guards)

singletons = []
for f, t in text.items():
    for m in re.finditer(r"([\w:<>]+)\s*&\s*(\w+)\s*\(\s*\)\s*\{\s*static\s+[\w:<>]+\s+(\w+)\s*(?:\{\s*\}|\(\s*\))?\s*;\s*return\s+(\w+)\s*;\s*\}", t):
        if m.group(3) == m.group(4):
            singletons.append((os.path.relpath(f, root), m.group(2)))
print("singletons:", len(singletons))

consts = defaultdict(set)
files_with = set()
for f, t in raw.items():
    for m in re.finditer(r"constexpr\s+int\s+(Msg\w+)\s*=\s*(\d+)\s*;", t):
        consts[int(m.group(2))].add(m.group(1))
        files_with.add(f)
    for m in re.finditer(r"^VOK_MESSAGE\(\s*(\d+),\s*(Msg\w+)", t, re.M):
        consts[int(m.group(1))].add(m.group(2))
        files_with.add(f)
names = sum(len(v) for v in consts.values())
multi = {k: sorted(v) for k, v in consts.items() if len(v) > 1}
print(f"message constants: {names} names for {len(consts)} numbers in {len(files_with)} files; "
      f"numbers with more than one name: {len(multi)}")

rows = []
for f in files:
    if f.endswith((".cpp", ".h")):
        rows += lf.functions(f)
rows.sort(key=lambda r: (-r[0], r[1], r[2]))
print("longest functions (lines):")
for lines, path, line, name in rows[:10]:
    print(f"  {lines:5d}  {os.path.relpath(path, root)}:{line}  {name}")
print(f"  {len(rows)} functions, {sum(1 for r in rows if r[0] > 60)} longer than 60 lines")
