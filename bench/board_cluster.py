#!/usr/bin/env python3
"""The board past one machine under load, on this machine (127.0.0.1 and a Unix socket only); it
stops by itself (about three minutes).

1. For 1, 2 and 4 verifiers (one replay at once each) behind two fronts and nginx: short games
   (1,824 retraces) verified a second, 16 clients submitting distinct recordings through nginx.
2. GET /api/top?n=10 through nginx at 200 a second for 10 s while 16 clients keep the verifiers
   busy: p50 and p99.
3. What one PostgreSQL takes: pgbench runs the SQL of a whole submission (the rate, the digest
   looked up, the queue's row written, taken, the game kept and ranked, the verdict written and
   read back, with their notifications) as fast as 16 connections can, and the top-10 list alone,
   on 10,000 kept games.

    bench/board_cluster.py --build build [--verifiers 1,2,4]
"""

import argparse
import http.client
import json
import os
import shutil
import statistics
import subprocess
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
CLUSTER = os.path.join(HERE, "..", "scripts", "board-cluster.sh")
GAME = os.path.join(HERE, "..", "tests", "data", "round_caught_at_the_house.txt")
PG_BIN = "/usr/lib/postgresql/15/bin"
SUBMITTERS = 16
SUBMISSIONS = 300
TOP_RATE = 200  # requests a second
TOP_SECONDS = 10
PGBENCH_SECONDS = 15

# One submission's statements, in the order a front and a verifier run them.
SUBMISSION_SQL = r"""
\set n random(1, 1000000000000)
INSERT INTO rates (address, tokens, at) VALUES ('10.0.' || (:n % 65536), 9, now())
  ON CONFLICT (address) DO UPDATE SET tokens = LEAST(10::float8, rates.tokens + 1) - 1, at = now()
  WHERE LEAST(10::float8, rates.tokens + 1) >= 1 RETURNING tokens;
SELECT id FROM games WHERE digest = 'bench' || :n;
WITH s AS (INSERT INTO submissions (name, digest, recording) VALUES ('bench', 'bench' || :n,
  repeat('1 tap space\n', 300)) RETURNING id) SELECT id, pg_notify('board_queue', id::text) FROM s
\gset
UPDATE submissions SET lease_until = now() + make_interval(secs => 90), takes = takes + 1
  WHERE id = (SELECT id FROM submissions WHERE id = :id AND status = 0 FOR UPDATE SKIP LOCKED)
  RETURNING id, name, recording, digest;
INSERT INTO games (name, score, level, game_start, game_end, frames, assisted, date, digest,
  recording, verdict) VALUES ('bench', :n % 100000, 1, 21, 1824, 1824, 0, '2027-01-04T00:00:00Z',
  'bench' || :n, repeat('1 tap space\n', 300), '{"frames":1824}')
  ON CONFLICT (digest) DO NOTHING RETURNING id;
SELECT COUNT(*) FROM games WHERE score > :n % 100000 OR (score = :n % 100000 AND id < 1000);
WITH done AS (UPDATE submissions SET status = 201, answer = '{"id":1}', recording = '',
  lease_until = NULL WHERE id = :id AND status = 0 RETURNING id)
  SELECT pg_notify('board_verdicts', id::text) FROM done;
SELECT status, answer FROM submissions WHERE id = :id;
"""
TOP_SQL = """SELECT id, name, score, level, game_start, game_end, frames, assisted, date,
  rank() OVER (ORDER BY score DESC, id) FROM games ORDER BY score DESC, id LIMIT 10;
"""


class Cluster:
    def __init__(self, build, verifiers):
        self.dir = tempfile.mkdtemp(prefix="glouto-cluster-bench-")
        env = dict(os.environ, GLOUTO_BUILD=build, GLOUTO_FRONT_ARGS="--rate 0")
        done = subprocess.run([CLUSTER, self.dir, "--fronts", "2", "--verifiers",
                               str(verifiers)], env=env, capture_output=True, text=True,
                              check=True)
        self.info = json.loads(done.stdout)
        self.port = int(self.info["url"].rsplit(":", 1)[1])

    def connection(self):
        return http.client.HTTPConnection("127.0.0.1", self.port, timeout=120)

    def pg(self, program, *args, **kwargs):
        return subprocess.run([os.path.join(PG_BIN, program), "-h", os.path.join(self.dir, "run"),
                               "-U", "glouto"] + list(args), capture_output=True, text=True,
                              check=True, **kwargs).stdout

    def close(self):
        subprocess.run([CLUSTER, self.dir, "--stop"], check=True)
        shutil.rmtree(self.dir, ignore_errors=True)


def request(connection, method, path, body=None):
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


def game():
    with open(GAME) as f:
        return f.read()


def submit_all(cluster, tag, count):
    todo = ["# %s %d\n%s" % (tag, i, game()) for i in range(count)]
    lock = threading.Lock()
    failures = []

    def client():
        connection = cluster.connection()
        while True:
            with lock:
                if not todo:
                    return
                body = todo.pop()
            status = request(connection, "POST", "/api/games?name=load", body)
            if status != 201:
                failures.append(status)

    start = time.perf_counter()
    threads = [threading.Thread(target=client) for _ in range(SUBMITTERS)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    if failures:
        raise SystemExit("%d submissions failed: %s" % (len(failures), failures[:5]))
    return count / (time.perf_counter() - start)


def top_latency_while_verifying(cluster):
    stop = threading.Event()

    def busy(n):
        connection = cluster.connection()
        k = 0
        while not stop.is_set():
            request(connection, "POST", "/api/games?name=busy", "# busy %d %d\n%s" % (n, k, game()))
            k += 1

    pressure = [threading.Thread(target=busy, args=(n,)) for n in range(SUBMITTERS)]
    for t in pressure:
        t.start()
    samples, lock = [], threading.Lock()
    period, count = 1.0 / TOP_RATE, TOP_RATE * TOP_SECONDS
    begin = time.perf_counter() + 1

    def reader(first, step):
        connection = cluster.connection()
        for k in range(first, count, step):
            pause = begin + k * period - time.perf_counter()
            if pause > 0:
                time.sleep(pause)
            sent = time.perf_counter()
            if request(connection, "GET", "/api/top?n=10") != 200:
                raise SystemExit("GET /api/top failed")
            with lock:
                samples.append(time.perf_counter() - sent)

    readers = [threading.Thread(target=reader, args=(i, 4)) for i in range(4)]
    for t in readers:
        t.start()
    for t in readers:
        t.join()
    stop.set()
    for t in pressure:
        t.join()
    samples.sort()
    return statistics.median(samples) * 1000, samples[int(len(samples) * 0.99)] * 1000


def pgbench(cluster, script, clients):
    with tempfile.NamedTemporaryFile("w", suffix=".sql", delete=False) as f:
        f.write(script)
    try:
        out = cluster.pg("pgbench", "-n", "-c", str(clients), "-j", "4", "-T",
                         str(PGBENCH_SECONDS), "-f", f.name, "glouto")
    finally:
        os.unlink(f.name)
    for line in out.splitlines():
        if line.startswith("tps = "):
            return float(line.split()[2])
    raise SystemExit("pgbench said: " + out)


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", required=True, help="the folder of glouto and glouto-board")
    parser.add_argument("--verifiers", default="1,2,4")
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    print("load average before: %s" % open("/proc/loadavg").read().split()[:3])
    for m in [int(v) for v in args.verifiers.split(",") if v]:
        cluster = Cluster(build, m)
        try:
            rate = submit_all(cluster, "verifiers %d" % m, SUBMISSIONS)
            p50, p99 = top_latency_while_verifying(cluster)
            print("%d verifier(s): %.0f short games verified a second; GET /api/top while "
                  "verifying p50 %.2f ms, p99 %.2f ms" % (m, rate, p50, p99), flush=True)
        finally:
            cluster.close()
    cluster = Cluster(build, 0)
    try:
        submissions = pgbench(cluster, SUBMISSION_SQL, 16)
        kept = cluster.pg("psql", "-qAt", "-d", "glouto", "-c", "SELECT COUNT(*) FROM games")
        cluster.pg("psql", "-q", "-d", "glouto", "-c",
                   "INSERT INTO games (name, score, level, game_start, game_end, frames, assisted,"
                   " date, digest, recording, verdict) SELECT 'x', g %% 100000, 1, 21, 1824, 1824,"
                   " 0, 'd', 'more' || g, repeat('1 tap space\n', 300), 'v' FROM "
                   "generate_series(1, GREATEST(0, 10000 - %d)) g" % int(kept))
        tops = pgbench(cluster, TOP_SQL, 16)
        print("one PostgreSQL: %.0f whole submissions a second (16 connections); %.0f top-10 "
              "lists a second on %s games" % (submissions, tops, cluster.pg(
                  "psql", "-qAt", "-d", "glouto", "-c", "SELECT COUNT(*) FROM games").strip()))
    finally:
        cluster.close()
    print("load average after: %s" % open("/proc/loadavg").read().split()[:3])


if __name__ == "__main__":
    main()
