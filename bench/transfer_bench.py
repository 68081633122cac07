#!/usr/bin/env python3
"""Whole-process benchmark of the card transfers: the real vokpc in tmux
sends 2000 cards to the organiser emulator on a pty at 115200 bit/s with
the emulator's line throttle, then backs 2000 cards up from it. The wall
time of each transfer (from the emulator's log) is set against what the
line and the protocol itself take: every byte on the line at 10 bit times,
plus the pause of sendDelayTicks (one tick, 54.9 ms, at most) that the PC
waits before every command and frame. Our overhead is the rest.

  bench/transfer_bench.py BUILD_DIR [CARDS]
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

TICK_S = 65536 / 1193182
BYTE_S = 10 / 115200


def card_fields(i):
    return [f"BENCH CARD {i:04d}", f"{i} LONG STREET", "SOMETOWN", "COUNTY", f"AB{i % 90 + 10} 1CD",
            f"0100 {i:06d}", "HOME", f"0700 {i:06d}", "MOBILE", "", ""]


def write_card_file(path, count):
    with open(path, "wb") as f:
        for i in range(1, count + 1):
            f.write(f"{i:05d}\r\n".encode())
            f.write(("|".join(card_fields(i)) + "\r\n").encode())
        f.write(f"{count:05d}\x1a".encode())


def frame_bytes(text):
    # number line, text, end of text, checksum, status, CR
    return 6 + len(text) + 1 + 4 + 1 + 1


class Session:
    def __init__(self, build, work, org_args, vokpc_args):
        self.build, self.work = build, work
        pty = self.start_emulator(org_args)
        self.sock = f"vokpc-bench-{os.getpid()}"
        env = (f"VOKPC_HOME='{work}/prog' VOKPC_COM1='{pty}' VOKPC_COM2=/nonexistent "
               f"VOKPC_COM3=/nonexistent VOKPC_COM4=/nonexistent")
        cmd = f"cd '{work}/data' && {env} '{build}/vokpc' /np {vokpc_args}; sleep 600"
        subprocess.run(["tmux", "-L", self.sock, "new-session", "-d", "-x", "80", "-y", "25",
                        "-e", "TERM=xterm-256color", cmd], check=True)

    def start_emulator(self, org_args):
        """The throttled emulator on a fresh pty; returns the pty's path."""
        self.state = os.path.join(self.work, "state")
        pty_file = os.path.join(self.work, "pty")
        if os.path.exists(pty_file):
            os.remove(pty_file)
        self.org = subprocess.Popen([f"{self.build}/vokorg", "--state", self.state, "--path-file", pty_file,
                                     "--throttle"] + org_args,
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        for _ in range(200):
            if os.path.exists(pty_file) and os.path.getsize(pty_file) > 0:
                break
            time.sleep(0.02)
        return open(pty_file).read().strip()

    def timed_transfer(self, key, first, last):
        """From the main menu, key starts a transfer; the log times of its
        first and last lines, vokpc's CPU time between them, and the log's
        lines from first to last."""
        self.wait_screen("Main menu", 20)
        self.keys(key)
        t0, n0 = self.wait_log(first, 60)
        c1 = self.cpu_seconds()
        t1, n1 = self.wait_log(last, 3600, n0)
        c2 = self.cpu_seconds()
        return t0, t1, c2 - c1, self.log()[n0:n1 + 1]

    def screen(self):
        return subprocess.run(["tmux", "-L", self.sock, "capture-pane", "-p"], capture_output=True,
                              text=True).stdout

    def keys(self, *k):
        subprocess.run(["tmux", "-L", self.sock, "send-keys", *k], check=True)

    def wait_screen(self, text, limit):
        end = time.time() + limit
        while time.time() < end:
            if text in self.screen():
                return True
            time.sleep(0.1)
        raise SystemExit(f"not on screen: {text}\n{self.screen()}")

    def log(self):
        with open(os.path.join(self.state, "log.txt"), encoding="latin-1") as f:
            return f.read().splitlines()

    def wait_log(self, needle, limit, after=0):
        """The time the first log line holding needle (from line `after`)
        appears, polled every 2 ms."""
        end = time.time() + limit
        while time.time() < end:
            lines = self.log()
            for n, line in enumerate(lines[after:], after):
                if needle in line:
                    return time.time(), n
            time.sleep(0.002)
        raise SystemExit(f"not in the log: {needle}")

    def cpu_seconds(self):
        """User and system time of the vokpc process in the tmux pane."""
        shell = subprocess.run(["tmux", "-L", self.sock, "list-panes", "-F", "#{pane_pid}"],
                               capture_output=True, text=True).stdout.split()[0]
        total = 0.0
        for task in os.listdir(f"/proc/{shell}/task"):
            for child in open(f"/proc/{shell}/task/{task}/children").read().split():
                if os.path.basename(os.readlink(f"/proc/{child}/exe")) == "vokpc":
                    fields = open(f"/proc/{child}/stat").read().rsplit(")", 1)[1].split()
                    total += (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")
        return total

    def close(self):
        subprocess.run(["tmux", "-L", self.sock, "kill-server"], capture_output=True)
        self.org.terminate()
        self.org.wait()


def report(name, wall, line_s, pauses, cpu_s, cycles):
    """pauses: how many sendDelayTicks pauses the protocol asks for; cycles:
    how many command or frame exchanges share the line time. A pause ends
    at a tick boundary, so where an exchange fits in what is left of its
    tick the protocol's own time is a whole tick per exchange; otherwise it
    is the line time plus the pauses."""
    pause_s = pauses * TICK_S
    per_exchange = line_s / cycles if cycles else 0
    floor = pause_s if pauses and per_exchange < TICK_S else line_s + pause_s
    print(f"{name}: wall {wall:.3f} s; line {line_s:.3f} s ({1000 * per_exchange:.2f} ms an exchange); "
          f"{pauses} pauses of one tick ({pause_s:.3f} s); the protocol's own time {floor:.3f} s; "
          f"ours {wall - floor:+.3f} s = {100 * (wall - floor) / floor:+.2f} %; "
          f"vokpc CPU {cpu_s:.3f} s = {100 * cpu_s / wall:.2f} % of the wall time")


def minimal_backup(build, work, count):
    """The backup as the plainest PC would run it, for comparison: raw
    pty at 115200, the log-in, then every frame answered ACK the moment its
    CR arrives, nothing shown and nothing stored. The same log times."""
    import termios
    import tty
    s = Session.__new__(Session)
    s.build, s.work = build, work
    fd = os.open(s.start_emulator([]), os.O_RDWR | os.O_NOCTTY)
    try:
        tty.setraw(fd)
        attrs = termios.tcgetattr(fd)
        attrs[4] = attrs[5] = termios.B115200
        termios.tcsetattr(fd, termios.TCSANOW, attrs)

        def answer():
            return os.read(fd, 1)

        for _ in range(4):
            os.write(fd, b"\x05")
            answer()
        os.write(fd, b"SED\r")
        answer()
        os.write(fd, b"PKNOT\r")
        answer()
        t0, n0 = s.wait_log("RX LOGIN backup", 10)
        line = b""
        while True:
            line += os.read(fd, 4096)
            if line.endswith(b"\r"):
                status = line[-2]
                os.write(fd, b"\x06")
                line = b""
                if status == 0x17:
                    break
        t1, _ = s.wait_log("INFO backup sent", 60, n0)
        return t1 - t0
    finally:
        os.close(fd)
        s.org.terminate()
        s.org.wait()


def main():
    build = os.path.abspath(sys.argv[1])
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 2000
    work = tempfile.mkdtemp(prefix="vokpc-bench-")
    try:
        os.makedirs(f"{work}/prog")
        os.makedirs(f"{work}/data")
        shutil.copy(f"{build}/MSGS.UK", f"{work}/prog/")
        write_card_file(f"{work}/data/CARDS.VOK", count)
        write_card_file(f"{work}/data/ONE.VOK", 1)
        texts = ["\n".join(card_fields(i)) for i in range(1, count + 1)]

        # The full send.
        s = Session(build, work, ["--memory", "999999"], "/buff:640 CARDS.VOK")
        try:
            t0, t1, cpu, lines = s.timed_transfer("M-u", 'RX CMD "RUD"', 'RX CMD "SVN"')
            frames = sum(1 for l in lines if l.startswith("RX FRAME"))
            commands = sum(1 for l in lines if l.startswith(("RX CMD", "RX VERSION", "RX LOGIN")))
            # Bytes: frames and commands out, one answer byte back for each,
            # the free-memory reply; the commands are a few bytes each.
            out = sum(frame_bytes(t) for t in texts) + 4 + 10 + 4 + 4
            back = frames + commands + 11
            # The RUD line itself is seen when its ACK is written: from then
            # on every command and frame pauses first.
            report(f"send {count} cards ({frames} frames)", t1 - t0, (out + back) * BYTE_S,
                   frames + commands - 1, cpu, frames + commands)
        finally:
            s.close()

        # The backup of as many cards.
        shutil.rmtree(f"{work}/state")
        os.makedirs(f"{work}/state")
        with open(f"{work}/state/backup.txt", "w", encoding="latin-1") as f:
            for i, t in enumerate(texts, 1):
                f.write(f"{i:05d}\t" + t.replace("\n", "\\n") + "\n")
        s = Session(build, work, ["--memory", "999999"], "/buff:640 ONE.VOK")
        try:
            t0, t1, cpu, lines = s.timed_transfer("M-b", "RX LOGIN backup", "INFO backup sent")
            sent = sum(1 for l in lines if l.startswith("TX FRAME"))
            line_bytes = sum(frame_bytes(t) for t in texts) + sent
            report(f"backup {count} cards ({sent} frames)", t1 - t0, line_bytes * BYTE_S, 0, cpu, sent)
            s.wait_screen("new cards added", 60)
        finally:
            s.close()
        backup_wall = t1 - t0
        os.remove(f"{work}/state/log.txt")
        plain = minimal_backup(build, work, count)
        print(f"backup {count} cards by a minimal PC (answers only): wall {plain:.3f} s; "
              f"vokpc over it {backup_wall - plain:+.3f} s = {100 * (backup_wall - plain) / plain:+.2f} %")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.stdout.reconfigure(line_buffering=True)
    main()
