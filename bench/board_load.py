#!/usr/bin/env python3
"""The score board under load, on 127.0.0.1 only; it stops by itself (about a minute).

1. Submissions verified per second with 4 workers: distinct recordings of a short game (26 s of
   play) and of a typical one (two levels, 2.5 min), sent by 16 clients at once.
2. GET /api/top latency, p50 and p99, at 200 requests a second for 10 s while the workers verify
   a steady stream of submissions (goal: p99 under 10 ms).
3. The server's memory (resident now and at its peak) and the database's size after 10,000
   kept games.

    bench/board_load.py --board build/glouto-board --glouto build/glouto [--games N]
"""

import argparse
import http.client
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse

DATA = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "data")
WORKERS = 4
SUBMITTERS = 16
TOP_RATE = 200      # requests a second
TOP_SECONDS = 10


class Board:
    def __init__(self, board, glouto, work):
        args = [board, "--listen", "127.0.0.1:0", "--db", os.path.join(work, "board.sqlite"),
                "--rate", "0", "--workers", str(WORKERS), "--queue", "256", "--glouto", glouto]
        self.process = subprocess.Popen(args, stdout=subprocess.PIPE, text=True)
        line = self.process.stdout.readline()
        match = re.match(r"glouto-board: http://127\.0\.0\.1:(\d+)/", line)
        if not match:
            raise SystemExit("glouto-board did not start: %r" % line)
        self.port = int(match.group(1))
        self.database = os.path.join(work, "board.sqlite")

    def connection(self):
        return http.client.HTTPConnection("127.0.0.1", self.port, timeout=120)

    def memory(self):
        fields = {}
        with open("/proc/%d/status" % self.process.pid) as f:
            for line in f:
                key, _, value = line.partition(":")
                fields[key] = value.strip()
        return fields["VmRSS"], fields["VmHWM"]

    def close(self):
        self.process.terminate()
        self.process.wait(timeout=60)


def request(connection, method, path, body=None):
    """One request on a kept-alive connection, opened again when the server closed it."""
    for attempt in (0, 1):
        try:
            connection.request(method, path, body=body,
                               headers={"Content-Type": "text/plain"} if body else {})
            response = connection.getresponse()
            response.read()
            return response.status
        except (http.client.RemoteDisconnected, ConnectionResetError, BrokenPipeError):
            connection.close()
            if attempt:
                raise
    return None


def read(name):
    with open(os.path.join(DATA, name)) as f:
        return f.read()


def submit_all(board, recordings, clients=SUBMITTERS):
    """Submits every recording, `clients` at a time; returns the seconds it took."""
    lock = threading.Lock()
    todo = list(enumerate(recordings))
    failures = []

    def client():
        connection = board.connection()
        while True:
            with lock:
                if not todo:
                    return
                i, body = todo.pop()
            status = request(connection, "POST", "/api/games?name=load%d" % (i % 100), body)
            if status != 201:
                failures.append(status)

    start = time.perf_counter()
    threads = [threading.Thread(target=client) for _ in range(clients)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    if failures:
        raise SystemExit("%d submissions failed: %s" % (len(failures), failures[:5]))
    return time.perf_counter() - start


def variants(recording, tag, count):
    return ["# %s %d\n%s" % (tag, i, recording) for i in range(count)]


def throughput(board):
    rows = []
    for what, name, count in (("short game (1,824 retraces)", "round_caught_at_the_house.txt", 400),
                              ("two levels (10,531 retraces)", "clear_two_levels.txt", 120)):
        seconds = submit_all(board, variants(read(name), "throughput " + name, count))
        rows.append((what, count / seconds))
    return rows


def latency_while_verifying(board):
    stop = threading.Event()
    game = read("clear_two_levels.txt")

    def busy(n):
        connection = board.connection()
        k = 0
        while not stop.is_set():
            request(connection, "POST", "/api/games?name=busy",
                    "# busy %d %d\n%s" % (n, k, game))
            k += 1

    pressure = [threading.Thread(target=busy, args=(n,)) for n in range(2 * WORKERS)]
    for t in pressure:
        t.start()
    time.sleep(1)
    samples = []
    lock = threading.Lock()
    period = 1.0 / TOP_RATE
    count = TOP_RATE * TOP_SECONDS
    begin = time.perf_counter() + 0.1

    # Open loop: request k is due at begin + k * period, whatever the answers before it.
    def reader(first, step):
        connection = board.connection()
        for k in range(first, count, step):
            due = begin + k * period
            pause = due - time.perf_counter()
            if pause > 0:
                time.sleep(pause)
            sent = time.perf_counter()
            status = request(connection, "GET", "/api/top?n=10")
            took = time.perf_counter() - sent
            if status != 200:
                raise SystemExit("GET /api/top answered %s" % status)
            with lock:
                samples.append(took)

    readers = [threading.Thread(target=reader, args=(i, 4)) for i in range(4)]
    for t in readers:
        t.start()
    for t in readers:
        t.join()
    stop.set()
    for t in pressure:
        t.join()
    samples.sort()
    return (statistics.median(samples) * 1000, samples[int(len(samples) * 0.99)] * 1000,
            len(samples) / TOP_SECONDS)


def memory_after(board, games):
    kept_before = count_games(board)
    todo = max(0, games - kept_before)
    seconds = submit_all(board, variants(read("round_caught_at_the_house.txt"), "many", todo))
    rss, peak = board.memory()
    size = sum(os.path.getsize(board.database + suffix) for suffix in ("", "-wal")
               if os.path.exists(board.database + suffix))
    return count_games(board), todo / seconds if seconds else 0, rss, peak, size


def count_games(board):
    import sqlite3
    with sqlite3.connect("file:%s?mode=ro" % urllib.parse.quote(board.database), uri=True) as db:
        return db.execute("SELECT COUNT(*) FROM games").fetchone()[0]


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--board", required=True)
    parser.add_argument("--glouto", required=True)
    parser.add_argument("--games", type=int, default=10000)
    args = parser.parse_args()
    work = tempfile.mkdtemp(prefix="glouto-board-load-")
    board = Board(os.path.abspath(args.board), os.path.abspath(args.glouto), work)
    try:
        print("glouto-board on 127.0.0.1:%d, %d workers, %d cores here, load %.1f" %
              (board.port, WORKERS, os.cpu_count(), os.getloadavg()[0]))
        for what, rate in throughput(board):
            print("verified a second, %-30s %7.1f" % (what + ":", rate))
        p50, p99, rate = latency_while_verifying(board)
        print("GET /api/top while verifying, %.0f a second: p50 %.2f ms, p99 %.2f ms" %
              (rate, p50, p99))
        kept, rate, rss, peak, size = memory_after(board, args.games)
        print("after %d kept games (the last ones at %.0f a second): resident %s, peak %s, "
              "database %.1f MB" % (kept, rate, rss, peak, size / 1e6))
    finally:
        board.close()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
