#!/usr/bin/env python3
"""A faulty serial line between the program and the organiser emulator.

  line_relay.py --peer-file PEER --path-file FILE [--corrupt RATE]
                [--seed N] [--babble] [--hang-up-with-peer] [--log FILE]

Opens a pty of its own for the program (its path goes to FILE) and carries
the bytes both ways to the emulator's pty named in PEER (its --path-file),
at the bit rate the program set. When the emulator closes its line the
program's line stays: the relay waits for PEER to name another emulator
(with --hang-up-with-peer the program's line is closed too). --corrupt spoils that share of the bytes in each direction (each one
XORed with a random non-zero byte, never made into a one-byte command); --babble sends the program a byte every
millisecond besides the organiser's, so the line never pauses. SIGUSR1
heals the line (no more spoiling or babble); SIGTERM ends the relay.
"""
import argparse
import os
import pty
import random
import select
import signal
import sys
import termios
import time
import tty

# EOT, ENQ, ACK, NAK, ETB, ESC.
COMMAND_BYTES = {0x04, 0x05, 0x06, 0x15, 0x17, 0x1B}


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--peer-file", required=True)
    ap.add_argument("--path-file", required=True)
    ap.add_argument("--corrupt", type=float, default=0.0)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--babble", action="store_true")
    ap.add_argument("--hang-up-with-peer", action="store_true")
    ap.add_argument("--log")
    args = ap.parse_args()
    rng = random.Random(args.seed)
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))

    def heal(*_):
        args.corrupt = 0.0
        args.babble = False

    signal.signal(signal.SIGUSR1, heal)

    def peer_path():
        """The emulator's pty and the stamp of the file naming it."""
        try:
            st = os.stat(args.peer_file)
            with open(args.peer_file) as f:
                text = f.read()
        except OSError:
            return None, None
        stamp = (st.st_ino, st.st_mtime_ns)
        return (text.strip(), stamp) if text.endswith("\n") else (None, None)

    def open_peer(old):
        # A new emulator writes the file anew (its pty may have the old
        # number).
        while True:
            path, stamp = peer_path()
            # A path left by an emulator that has ended may name a pty
            # that is now another's, this relay's own among them.
            if path and stamp != old and path != own_path:
                try:
                    fd = os.open(path, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
                except OSError:
                    fd = None
                if fd is not None:
                    # An emulator that ends between the open and the mode
                    # leaves a line that is hung up: wait for the next.
                    try:
                        tty.setraw(fd)
                        return fd, stamp
                    except termios.error:
                        os.close(fd)
            time.sleep(0.02)

    peer, peer_stamp = None, None
    master, slave = pty.openpty()
    tty.setraw(slave)
    os.set_blocking(master, False)
    own_path = os.ttyname(slave)
    with open(args.path_file + ".tmp", "w") as f:
        f.write(own_path + "\n")
    os.rename(args.path_file + ".tmp", args.path_file)
    log = open(args.log, "a") if args.log else None
    spoiled = {"to organiser": 0, "to program": 0}

    def carry(data, direction):
        out = bytearray(data)
        for i in range(len(out)):
            if rng.random() < args.corrupt:
                # A spoiled byte is never one of the line's one-byte
                # commands: an EOT made out of a frame byte is a command,
                # and its ACK cannot be told from the frame's.
                while True:
                    b = out[i] ^ rng.randrange(1, 256)
                    if b not in COMMAND_BYTES:
                        break
                out[i] = b
                spoiled[direction] += 1
        return bytes(out)

    def send(fd, data):
        # A full line drops bytes, as a UART overrun would.
        try:
            os.write(fd, data)
        except (BlockingIOError, OSError):
            pass

    speed = None
    next_babble = time.monotonic()
    try:
        while True:
            # Both ends of a pty share one termios: the program's bit rate
            # is what the emulator must see on its own line.
            attrs = termios.tcgetattr(master)
            if peer is None:
                peer, peer_stamp = open_peer(peer_stamp)
                speed = None
            if attrs[4] != speed:
                speed = attrs[4]
                try:
                    peer_attrs = termios.tcgetattr(peer)
                    peer_attrs[4], peer_attrs[5] = attrs[4], attrs[5]
                    termios.tcsetattr(peer, termios.TCSANOW, peer_attrs)
                except termios.error:
                    pass
            ready, _, _ = select.select([master, peer], [], [], 0.001)
            if master in ready:
                try:
                    data = os.read(master, 4096)
                except BlockingIOError:
                    data = b""
                if data:
                    send(peer, carry(data, "to organiser"))
            if peer in ready:
                try:
                    data = os.read(peer, 4096)
                except BlockingIOError:
                    data = None
                except OSError:
                    data = b""
                if data == b"":
                    # The emulator closed its line (or ended): the
                    # program's line goes with it, or waits for another.
                    os.close(peer)
                    peer = None
                    if args.hang_up_with_peer:
                        break
                    continue
                if data:
                    send(master, carry(data, "to program"))
            if args.babble and time.monotonic() >= next_babble:
                send(master, bytes([rng.randrange(0x20, 0x7F)]))
                next_babble = time.monotonic() + 0.001
    finally:
        if log:
            log.write(f"spoiled {spoiled}\n")
            log.close()
        os.close(master)
        os.close(slave)
        if peer is not None:
            try:
                os.close(peer)
            except OSError:
                pass


if __name__ == "__main__":
    main()
