#!/usr/bin/env python3
"""The score board against hostile clients, on 127.0.0.1 only; it stops by itself.

1. GET /api/top from 127.0.0.2 while 260 connections from 127.0.0.1 are open, each sending one
   byte of a request every 3 s (slow) or nothing at all (silent): the time the reader waits.
2. The server's memory (resident, and its peak) before and after one request of 40,000 headers
   of 1 KB, and the status it was answered.
3. The time from SIGTERM to the server's exit while 260 slow connections are open.

    bench/board_hostile.py --board build/glouto-board --glouto build/glouto
"""

import argparse
import os
import re
import socket
import subprocess
import tempfile
import threading
import time

CONNECTIONS = 260
TRICKLE_SECONDS = 3
GUARD_SECONDS = 90
HEADERS, HEADER_BYTES = 40000, 1000


class Board:
    def __init__(self, board, glouto, work):
        args = [board, "--listen", "127.0.0.1:0", "--db", os.path.join(work, "board.sqlite"),
                "--rate", "0", "--glouto", glouto]
        self.process = subprocess.Popen(args, stdout=subprocess.PIPE, text=True)
        line = self.process.stdout.readline()
        self.port = int(re.match(r"glouto-board: http://127\.0\.0\.1:(\d+)/", line).group(1))

    def memory(self):
        with open("/proc/%d/status" % self.process.pid) as f:
            fields = dict(line.split(":", 1) for line in f)
        return tuple(int(fields[k].split()[0]) // 1024 for k in ("VmRSS", "VmHWM"))

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
        self.process.wait(timeout=GUARD_SECONDS)


def connect(port, source="127.0.0.1"):
    s = socket.socket()
    s.bind((source, 0))
    s.settimeout(GUARD_SECONDS)
    s.connect(("127.0.0.1", port))
    return s


class Crowd:
    """Connections from 127.0.0.1 that trickle a request's bytes, or send nothing."""

    def __init__(self, port, slow):
        self.sockets = [connect(port) for _ in range(CONNECTIONS)]
        self.stopped = threading.Event()
        self.thread = threading.Thread(target=self.trickle, daemon=True)
        if slow:
            self.thread.start()

    def trickle(self):
        request = b"GET /api/top HTTP/1.1\r\nX-Slow: " + b"a" * 10000
        for at in range(len(request)):
            for s in self.sockets:
                try:
                    s.send(request[at:at + 1])
                except OSError:
                    pass
            if self.stopped.wait(TRICKLE_SECONDS):
                return

    def close(self):
        self.stopped.set()
        for s in self.sockets:
            s.close()


def read_top(port):
    began = time.monotonic()
    s = connect(port, "127.0.0.2")
    s.sendall(b"GET /api/top HTTP/1.1\r\nHost: board\r\nConnection: close\r\n\r\n")
    answer = b""
    try:
        while True:
            chunk = s.recv(65536)
            if not chunk:
                break
            answer += chunk
    except OSError:
        pass
    s.close()
    return time.monotonic() - began, answer.split(b"\r\n", 1)[0].decode()


def many_headers(port):
    s = connect(port)
    answer = []

    def read():
        data = b""
        try:
            while True:
                chunk = s.recv(65536)
                if not chunk:
                    break
                data += chunk
        except OSError:
            pass
        answer.append(data)

    reader = threading.Thread(target=read)
    reader.start()
    try:
        s.sendall(b"GET /api/top HTTP/1.1\r\nHost: board\r\n")
        line = b"X-Pad: " + b"p" * (HEADER_BYTES - 9) + b"\r\n"
        for _ in range(HEADERS):
            s.sendall(line)
        s.sendall(b"\r\n")
    except OSError:
        pass
    reader.join(GUARD_SECONDS)
    s.close()
    return answer[0].split(b"\r\n", 1)[0].decode() if answer else "no answer"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--board", required=True)
    parser.add_argument("--glouto", required=True)
    args = parser.parse_args()
    with tempfile.TemporaryDirectory() as work:
        for slow in (True, False):
            board = Board(args.board, args.glouto, work)
            crowd = Crowd(board.port, slow)
            seconds, status = read_top(board.port)
            print("reader from 127.0.0.2 with %d %s connections open: %.3f s (%s)"
                  % (CONNECTIONS, "slow" if slow else "silent", seconds, status))
            crowd.close()
            board.stop()
        board = Board(args.board, args.glouto, work)
        before = board.memory()
        status = many_headers(board.port)
        after = board.memory()
        print("40,000 headers of 1 KB: %s; resident %d MB -> %d MB, peak %d MB -> %d MB"
              % (status, before[0], after[0], before[1], after[1]))
        board.stop()
        board = Board(args.board, args.glouto, work)
        crowd = Crowd(board.port, True)
        time.sleep(TRICKLE_SECONDS)
        began = time.monotonic()
        board.process.terminate()
        try:
            board.process.wait(timeout=GUARD_SECONDS)
            print("SIGTERM with %d slow connections open: left in %.2f s, status %d"
                  % (CONNECTIONS, time.monotonic() - began, board.process.returncode))
        except subprocess.TimeoutExpired:
            print("SIGTERM with %d slow connections open: still running after %d s"
                  % (CONNECTIONS, GUARD_SECONDS))
            board.process.kill()
            board.process.wait()
        crowd.close()


if __name__ == "__main__":
    main()
