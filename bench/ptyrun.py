#!/usr/bin/env python3
"""Runs one program on its own 80x25 pseudo-terminal, as a user's terminal
would, and prints one line of figures for bench/compare.sh.

  ptyrun.py whole [--keys TEXT] -- CMD...
      wall time from spawn to exit, CPU time (user + system) and peak
      resident memory of the process. TEXT is typed at once (escapes as in
      Python strings: \\x1b for Esc).
  ptyrun.py keys --ready TEXT --key NAME=BYTES... --quit BYTES -- CMD...
      waits until the screen holds TEXT and is quiet, then for each key:
      types it, and times until the last byte of the screen change it
      caused (the screen quiet again for --quiet ms). Prints the key's
      time in ms.

Output: key=value pairs on one line.
"""
import argparse
import fcntl
import os
import pty
import resource
import select
import struct
import sys
import termios
import time

ROWS, COLS = 25, 80


def spawn(cmd, env, rss_file=None):
    if rss_file:
        # The child's own peak: a fork of this interpreter would count too.
        cmd = ["/usr/bin/time", "-o", rss_file, "-f", "%M"] + cmd
    pid, fd = pty.fork()
    if pid == 0:
        try:
            os.execvpe(cmd[0], cmd, env)
        finally:
            os._exit(127)
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", ROWS, COLS, 0, 0))
    return pid, fd


def read_some(fd, timeout):
    """Bytes the program wrote within timeout seconds; None at its end."""
    ready, _, _ = select.select([fd], [], [], timeout)
    if not ready:
        return b""
    try:
        data = os.read(fd, 65536)
    except OSError:
        return None
    return data if data else None


def reap(pid):
    _, status, usage = os.wait4(pid, 0)
    return status, usage


def whole(args, env):
    rss_file = f"/tmp/ptyrun-{os.getpid()}.rss"
    start = time.perf_counter()
    pid, fd = spawn(args.cmd, env, rss_file)
    if args.keys:
        os.write(fd, args.keys.encode("latin-1").decode("unicode_escape").encode("latin-1"))
    while read_some(fd, 5.0) is not None:
        pass
    status, usage = reap(pid)
    wall = time.perf_counter() - start
    os.close(fd)
    cpu = usage.ru_utime + usage.ru_stime
    with open(rss_file) as f:
        rss = f.read().split()[-1]
    os.unlink(rss_file)
    print(f"wall_ms={wall * 1000:.2f} cpu_ms={cpu * 1000:.2f} "
          f"maxrss_kb={rss} status={os.waitstatus_to_exitcode(status)}")


def wait_quiet(fd, quiet, limit, want=None):
    """Reads until nothing came for `quiet` seconds (and `want` was seen).
    Returns (all bytes, time of the last byte)."""
    seen = b""
    last = time.perf_counter()
    end = last + limit
    while time.perf_counter() < end:
        data = read_some(fd, quiet)
        if data is None:
            break
        if data:
            seen += data
            last = time.perf_counter()
            continue
        if want is None or want in seen:
            break
    return seen, last


def keys(args, env):
    pid, fd = spawn(args.cmd, env)
    ready = args.ready.encode()
    screen, _ = wait_quiet(fd, 0.3, 10.0, ready)
    if ready not in screen:
        print("error=ready-text-not-seen")
        os.kill(pid, 9)
        reap(pid)
        return
    out = []
    for entry in args.key:
        name, text = entry.split("=", 1)
        data = text.encode("latin-1").decode("unicode_escape").encode("latin-1")
        sent = time.perf_counter()
        os.write(fd, data)
        _, last = wait_quiet(fd, args.quiet / 1000.0, 5.0)
        out.append(f"{name}_ms={(last - sent) * 1000:.2f}")
    os.write(fd, args.quit.encode("latin-1").decode("unicode_escape").encode("latin-1"))
    while read_some(fd, 5.0) is not None:
        pass
    reap(pid)
    os.close(fd)
    print(" ".join(out))


def main():
    parser = argparse.ArgumentParser()
    sub = parser.add_subparsers(dest="mode", required=True)
    w = sub.add_parser("whole")
    w.add_argument("--keys", default="")
    w.add_argument("cmd", nargs=argparse.REMAINDER)
    k = sub.add_parser("keys")
    k.add_argument("--ready", required=True)
    k.add_argument("--key", action="append", default=[])
    k.add_argument("--quit", required=True)
    k.add_argument("--quiet", type=float, default=150.0)
    k.add_argument("cmd", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    if args.cmd and args.cmd[0] == "--":
        args.cmd = args.cmd[1:]
    env = dict(os.environ)
    env.setdefault("TERM", "xterm")
    env["LINES"], env["COLUMNS"] = str(ROWS), str(COLS)
    (whole if args.mode == "whole" else keys)(args, env)


if __name__ == "__main__":
    main()
