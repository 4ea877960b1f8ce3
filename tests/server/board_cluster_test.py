#!/usr/bin/env python3
"""The board past one machine, against a real PostgreSQL and nginx: clusters started by
scripts/board-cluster.sh (fronts and verifiers of the build under test), submissions spread over
the fronts, a verifier killed in the middle of a replay, a front killed, PostgreSQL restarted.
Every answered submission is kept exactly once, and every front and nginx give the same top list.

    tests/server/board_cluster_test.py --build build [unittest options]

Without PostgreSQL's or nginx's programs it says so on one line and is skipped (status 77).
"""

import argparse
import concurrent.futures
import http.client
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.parse

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.abspath(os.path.join(HERE, "..", ".."))
CLUSTER = os.path.join(SOURCE, "scripts", "board-cluster.sh")
GAME = os.path.join(SOURCE, "tests", "data", "round_caught_at_the_house.txt")
PG_BIN = "/usr/lib/postgresql/15/bin"
SKIPPED = 77
GUARD = 120  # seconds: far past anything a step owes, so that a fault fails instead of hanging
config = argparse.Namespace()


def recording(tag):
    """A short real game (50 points), made distinct by its first comment line."""
    with open(GAME) as f:
        return "# %s\n" % tag + f.read()


def wait_until(condition, what, guard=GUARD):
    """The condition's value once it holds, polled; a failure if it never does."""
    deadline = time.monotonic() + guard
    while time.monotonic() < deadline:
        value = condition()
        if value:
            return value
        time.sleep(0.02)
    raise AssertionError("%s did not happen within %d s" % (what, guard))


def running(pid):
    """Whether the process is there and not a zombie."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False


def request(url, method, path, body=None, source=None, headers=None):
    """(status, headers, body) of one request on a connection of its own; status None when the
    connection failed."""
    host, port = url.split("//")[1].split(":")
    try:
        c = http.client.HTTPConnection(host, int(port), timeout=GUARD,
                                       source_address=(source, 0) if source else None)
        c.request(method, path, body=body.encode() if body is not None else None,
                  headers=dict(headers or {}, **({"Content-Type": "text/plain"} if body else {})))
        r = c.getresponse()
        answer = (r.status, dict(r.getheaders()), r.read().decode())
        c.close()
        return answer
    except (OSError, http.client.HTTPException):
        return (None, {}, "")


def submit(url, name, text, source=None):
    return request(url, "POST", "/api/games?name=" + name, text, source)


class Cluster:
    """board-cluster.sh in a folder of its own; stopped (and the folder removed) by close()."""

    def __init__(self, fronts=2, verifiers=2, front_args="--rate 0", verifier_args="--lease 2"):
        self.dir = tempfile.mkdtemp(prefix="glouto-cluster-")
        env = dict(os.environ, GLOUTO_BUILD=config.build, GLOUTO_FRONT_ARGS=front_args,
                   GLOUTO_VERIFIER_ARGS=" ".join([verifier_args] + config.verifier_args))
        env.pop("GLOUTO_SITE", None)
        done = subprocess.run([CLUSTER, self.dir, "--fronts", str(fronts), "--verifiers",
                               str(verifiers)], env=env, capture_output=True, text=True,
                              timeout=GUARD)
        if done.returncode != 0:
            raise RuntimeError("board-cluster.sh failed: " + done.stderr)
        lines = done.stdout.splitlines()
        assert len(lines) == 1, done.stdout
        self.info = json.loads(lines[0])
        self.url = self.info["url"]
        self.fronts = self.info["fronts"]
        self.extra = []  # processes the test started beside the cluster

    def psql(self, sql):
        return subprocess.run([os.path.join(PG_BIN, "psql"), "-h", os.path.join(self.dir, "run"),
                               "-U", "glouto", "-d", "glouto", "-qAtX", "-c", sql],
                              capture_output=True, text=True, check=True,
                              timeout=GUARD).stdout.strip()

    def verifier(self, glouto, *args):
        """A verifier of the test's own; its pid."""
        p = subprocess.Popen([os.path.join(config.build, "glouto-board"), "--verifier", "--db",
                              self.info["postgres"], "--glouto", glouto, "--workers", "1"]
                             + config.verifier_args + list(args), stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                             text=True)
        self.extra.append(p)
        assert p.stdout.readline().startswith("glouto-board: verifier of ")
        return p

    def restart_postgres(self):
        owner = ["runuser", "-u", "nobody", "--"] if os.getuid() == 0 else []
        run = os.path.join(self.dir, "run")
        subprocess.run(owner + [os.path.join(PG_BIN, "pg_ctl"), "-D",
                                os.path.join(self.dir, "postgres"), "-m", "fast", "-w",
                                "-l", os.path.join(self.dir, "postgres.log"), "-o",
                                "-c listen_addresses='' -c unix_socket_directories='%s' "
                                "-c max_connections=200" % run, "restart"],
                       check=True, capture_output=True, timeout=GUARD)

    def close(self):
        for p in self.extra:
            if p.poll() is None:
                p.terminate()
            p.wait(timeout=GUARD)
            p.stdout.close()
        subprocess.run([CLUSTER, self.dir, "--stop"], check=True, timeout=GUARD)
        shutil.rmtree(self.dir, ignore_errors=True)


def verdict_of(url, status, headers, body):
    """The final answer to a submission: a 202's, once its verifier has written it."""
    if status != 202:
        return status, body
    location = headers["Location"]
    assert location == "/api/submissions/%d" % json.loads(body)["id"], location

    def answered():
        s, _, b = request(url, "GET", location)
        return (s, b) if s is not None and b != '{"status":"queued"}\n' else None

    return wait_until(answered, "the verdict of " + location)


class ClusterTest(unittest.TestCase):
    def setUp(self):
        self.clusters = []

    def tearDown(self):
        for c in self.clusters:
            c.close()

    def cluster(self, **kwargs):
        c = Cluster(**kwargs)
        self.clusters.append(c)
        return c

    def assert_kept_once(self, cluster, answered):
        """Each answered submission's game serves its recording, and no recording is kept twice."""
        for game_id, text in answered.items():
            status, _, body = request(cluster.url, "GET", "/api/games/%d" % game_id)
            self.assertEqual((status, body), (200, text), game_id)
        self.assertEqual(cluster.psql("SELECT COUNT(*) - COUNT(DISTINCT digest) FROM games"), "0")
        self.assertEqual(int(cluster.psql("SELECT COUNT(*) FROM games")), len(answered))

    def test_two_fronts_and_two_verifiers_take_200_submissions(self):
        c = self.cluster()
        texts = [recording("submission %d" % i) for i in range(200)]

        def one(i):
            front = c.fronts[i % 2]
            status, body = verdict_of(front, *submit(front, "p%d" % (i % 7), texts[i]))
            return i, status, json.loads(body)

        answered, first = {}, None
        with concurrent.futures.ThreadPoolExecutor(16) as pool:
            for i, status, body in pool.map(one, range(200)):
                self.assertEqual(status, 201, body)
                self.assertEqual(body["score"], 50)
                answered[body["id"]] = texts[i]
                first = first or body["id"]
        self.assert_kept_once(c, answered)
        # The same recording again, through the other front: kept already, the same id.
        status, _, body = submit(c.fronts[1], "again", texts[0])
        self.assertEqual((status, json.loads(body)["id"]), (200, first))
        # Every front and nginx list the same best games, ranked 1 to 100 (a tie after the
        # game kept first).
        tops = [request(u, "GET", "/api/top?n=100")[2] for u in c.fronts + [c.url]]
        self.assertEqual(len(set(tops)), 1)
        top = json.loads(tops[0])
        self.assertEqual([g["rank"] for g in top], list(range(1, 101)))
        self.assertEqual([g["id"] for g in top], sorted(answered)[:100])

    def test_the_answers_are_those_of_the_sqlite_board_byte_for_byte(self):
        c = self.cluster(fronts=1, verifiers=1)
        work = tempfile.mkdtemp(prefix="glouto-sqlite-board-")
        sqlite = subprocess.Popen([os.path.join(config.build, "glouto-board"), "--listen",
                                   "127.0.0.1:0", "--db", os.path.join(work, "board.sqlite"),
                                   "--rate", "0"] + config.verifier_args,
                                  stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        try:
            line = sqlite.stdout.readline()
            local = re.match(r"glouto-board: (http://127\.0\.0\.1:\d+)/", line).group(1)

            def data(name):
                with open(os.path.join(SOURCE, "tests", "data", name)) as f:
                    return f.read()

            # Games of several scores and ties, one sent twice, and refusals.
            sent = [("ann", recording("one")), ("bob", data("clear_one_level.txt")),
                    ("cy", data("verify_two_games.txt")), ("dee", recording("two")),
                    ("ann", recording("one")), ("eve", data("round_quit.txt")),
                    ("fay", "1 tap q\n0 tap space\n"), ("Zoé", data("clear_two_levels.txt"))]
            for name, text in sent:
                here = verdict_of(c.url, *submit(c.url, urllib.parse.quote(name), text))
                there = submit(local, urllib.parse.quote(name), text)
                self.assertEqual(here, (there[0], there[2]), name)
            dated = re.compile(r'"date":"[0-9T:Z-]+"')
            tops = [dated.sub('"date":""', request(u, "GET", path)[2])
                    for path in ("/api/top?n=100", "/api/top?n=2")
                    for u in (c.url, local)]
            self.assertEqual(tops[0], tops[1])
            self.assertEqual(tops[2], tops[3])
            self.assertEqual(request(c.url, "GET", "/api/games/3")[::2],
                             request(local, "GET", "/api/games/3")[::2])
        finally:
            sqlite.terminate()
            sqlite.wait(timeout=GUARD)
            sqlite.stdout.close()
            shutil.rmtree(work, ignore_errors=True)

    def test_one_recording_sent_at_once_to_both_fronts_is_kept_once(self):
        c = self.cluster()
        text = recording("sent eight times at once")
        with concurrent.futures.ThreadPoolExecutor(8) as pool:
            answers = list(pool.map(lambda i: verdict_of(c.fronts[i % 2],
                                                         *submit(c.fronts[i % 2], "same", text)),
                                    range(8)))
        self.assertEqual(sorted(s for s, _ in answers), [200] * 7 + [201], answers)
        self.assertEqual(len({json.loads(b)["id"] for _, b in answers}), 1)
        self.assert_kept_once(c, {json.loads(answers[0][1])["id"]: text})

    def test_a_verifier_killed_in_a_replay_leaves_its_submission_to_another(self):
        c = self.cluster(verifiers=0, front_args="--rate 0 --wait 0")
        held = os.path.join(c.dir, "held")
        hang = os.path.join(c.dir, "hang")
        # A verifier whose replay marks that it runs, then never ends.
        with open(hang, "w") as f:
            f.write("#!/bin/sh\nmkdir %s-$$\nexec sleep infinity\n" % held)
        os.chmod(hang, 0o755)
        dying = c.verifier(hang, "--lease", "2")
        text = recording("held")
        status, headers, body = submit(c.url, "held", text)
        self.assertEqual(status, 202, body)
        self.assertEqual(json.loads(body)["status"], "queued")
        replay = wait_until(lambda: [n for n in os.listdir(c.dir) if n.startswith("held-")],
                            "the replay's start")[0]
        # The other verifier, idle: the submission is leased; it takes it once the lease of the
        # dead one has run out.
        c.verifier(config.glouto)
        dying.send_signal(signal.SIGKILL)
        dying.wait(timeout=GUARD)
        # The replay dies with its verifier, though it would wait forever.
        replay_pid = int(replay.split("-")[1])
        wait_until(lambda: not running(replay_pid), "the end of the killed verifier's replay")
        status, answer = verdict_of(c.url, status, headers, body)
        self.assertEqual(status, 201, answer)
        self.assert_kept_once(c, {json.loads(answer)["id"]: text})
        self.assertEqual(c.psql("SELECT takes FROM submissions"), "2")

    def test_a_killed_front_loses_nothing_it_answered(self):
        c = self.cluster()
        answered, count = {}, [0]

        def until_gone(client):
            for k in range(1000):
                text = recording("front client %d, %d" % (client, k))
                status, headers, body = submit(c.fronts[0], "f", text)
                if status not in (200, 201, 202):
                    return
                answered[(client, k)] = (status, headers, body, text)
                count[0] += 1

        with concurrent.futures.ThreadPoolExecutor(6) as pool:
            clients = [pool.submit(until_gone, n) for n in range(6)]
            wait_until(lambda: count[0] >= 30, "30 answers")
            os.kill(c.info["pids"]["fronts"][0], signal.SIGKILL)
            for f in clients:
                f.result()
        # nginx takes submissions on the front that is left.
        self.assertEqual(submit(c.url, "after", recording("after the kill"))[0], 201)
        kept = {}
        for status, headers, body, text in answered.values():
            final, answer = verdict_of(c.fronts[1], status, headers, body)
            self.assertEqual(final, 201, answer)
            kept[json.loads(answer)["id"]] = text
        kept_after = int(c.psql("SELECT id FROM games WHERE name = 'after'"))
        kept[kept_after] = recording("after the kill")
        # Submissions in flight at the kill may be kept without their answer; never the other way.
        extra = int(c.psql("SELECT COUNT(*) FROM games")) - len(kept)
        self.assertGreaterEqual(extra, 0)
        for game_id, text in kept.items():
            self.assertEqual(request(c.url, "GET", "/api/games/%d" % game_id)[:3:2], (200, text))
        self.assertEqual(c.psql("SELECT COUNT(*) - COUNT(DISTINCT digest) FROM games"), "0")

    def test_a_stopped_front_ends_its_waits_and_the_queue_keeps_the_submission(self):
        c = self.cluster(verifiers=0, front_args="--rate 0 --wait 3600")
        text = recording("waiting at the stop")
        with concurrent.futures.ThreadPoolExecutor(1) as pool:
            waiting = pool.submit(submit, c.fronts[0], "w", text)
            wait_until(lambda: c.psql("SELECT COUNT(*) FROM submissions") == "1", "the queued row")
            front = c.info["pids"]["fronts"][0]
            os.kill(front, signal.SIGTERM)
            # Its grace over, the front leaves though the verdict it waits for never came.
            wait_until(lambda: not running(front), "the front's end")
            self.assertIsNone(waiting.result()[0])
        # Queued still, with no verifier; then verified, its answer there.
        self.assertEqual(request(c.fronts[1], "GET", "/api/submissions/1")[::2],
                         (200, '{"status":"queued"}\n'))
        c.verifier(config.glouto)
        status, answer = verdict_of(c.fronts[1], 202, {"Location": "/api/submissions/1"},
                                    '{"id":1,"status":"queued"}')
        self.assertEqual(status, 201, answer)
        self.assert_kept_once(c, {json.loads(answer)["id"]: text})

    def test_fronts_and_verifiers_go_on_after_postgres_restarts(self):
        c = self.cluster()
        answered = {}
        for round_ in range(3):
            for i in range(4):
                text = recording("restart round %d, %d" % (round_, i))
                front = c.fronts[i % 2] if i < 3 else c.url
                status, body = verdict_of(front, *submit(front, "r", text))
                self.assertEqual(status, 201, body)
                answered[json.loads(body)["id"]] = text
            c.restart_postgres()
        self.assert_kept_once(c, answered)
        tops = {request(u, "GET", "/api/top?n=20")[2] for u in c.fronts + [c.url]}
        self.assertEqual(len(tops), 1)

    def test_the_rate_of_an_address_holds_across_fronts_and_behind_nginx(self):
        c = self.cluster(front_args="--rate 3")
        # Direct to the fronts from 127.0.0.2: one bucket for both; a forged X-Real-IP is not
        # believed from an address that is not the proxy's.
        forged = {"X-Real-IP": "10.9.8.7"}
        statuses = [request(c.fronts[i % 2], "POST", "/api/games?name=x", "bad", "127.0.0.2",
                            forged)[0] for i in range(4)]
        self.assertEqual(statuses, [400, 400, 400, 429])
        # Through nginx each client is its own address, not nginx's.
        for source in ("127.0.0.3", "127.0.0.4"):
            statuses = [submit(c.url, "x", "bad", source)[0] for _ in range(4)]
            self.assertEqual(statuses, [400, 400, 400, 429], source)
        status, headers, body = submit(c.url, "x", "bad", "127.0.0.3")
        self.assertEqual((status, headers.get("Retry-After")), (429, "60"))
        self.assertEqual(json.loads(body), {"error": "too many submissions from this address: "
                                                     "3 a minute"})

    def test_bad_input_through_nginx_is_one_json_line(self):
        c = self.cluster(verifiers=1)
        cases = [
            ("POST", "/api/games?name=x", "x" * (1024 * 1024 + 1), 413),
            ("GET", "/api/" + "a" * 9000, None, 414),
            ("GET", "/api/submissions/x", None, 404),
            ("GET", "/api/submissions/12345", None, 404),
            ("POST", "/api/games?name=", "x", 400),
        ]
        for method, path, body, expected in cases:
            status, headers, text = request(c.url, method, path, body)
            self.assertEqual(status, expected, path[:40])
            self.assertTrue(headers.get("Content-Type", "").startswith("application/json"))
            self.assertEqual(text.count("\n"), 1, text)
            self.assertIn("error", json.loads(text))
        # No front to answer: one JSON line still, and the board says to come back.
        for pid in c.info["pids"]["fronts"]:
            os.kill(pid, signal.SIGTERM)
        for pid in c.info["pids"]["fronts"]:
            wait_until(lambda: not running(pid), "the front's end")
        status, headers, text = request(c.url, "GET", "/api/top")
        self.assertEqual((status, headers.get("Retry-After")), (503, "5"))
        self.assertEqual(json.loads(text), {"error": "the board is busy: try again shortly"})

    def test_boards_starting_at_once_on_a_new_database_make_it_once(self):
        c = self.cluster(verifiers=0)
        c.psql("CREATE DATABASE fresh")
        uri = c.info["postgres"].replace("///glouto?", "///fresh?")
        boards = [subprocess.Popen([os.path.join(config.build, "glouto-board"), "--verifier",
                                    "--db", uri], stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE, text=True) for _ in range(6)]
        try:
            for b in boards:
                self.assertTrue(b.stdout.readline().startswith("glouto-board: verifier of "),
                                b.stderr.read() if b.poll() is not None else "")
        finally:
            for b in boards:
                b.terminate()
                b.communicate(timeout=GUARD)
        version = subprocess.run([os.path.join(PG_BIN, "psql"), "-h", os.path.join(c.dir, "run"),
                                  "-U", "glouto", "-d", "fresh", "-qAtX", "-c",
                                  "SELECT COUNT(*), MIN(version) FROM board_schema"],
                                 capture_output=True, text=True, check=True).stdout.strip()
        self.assertEqual(version, "1|1")

    def test_a_database_of_a_newer_schema_is_refused_and_left_as_it_is(self):
        c = self.cluster(verifiers=0)
        c.psql("UPDATE board_schema SET version = 99")
        for extra in ([], ["--verifier"]):
            done = subprocess.run([os.path.join(config.build, "glouto-board"), "--db",
                                   c.info["postgres"], "--listen", "127.0.0.1:0"] + extra,
                                  capture_output=True, text=True, timeout=GUARD)
            self.assertEqual(done.returncode, 1)
            self.assertEqual(done.stderr, "glouto-board: %s: the database is of version 99, which "
                             "this board does not know (it knows 1 to 1); it is left as it is\n"
                             % c.info["postgres"])
        self.assertEqual(c.psql("SELECT version FROM board_schema"), "99")


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--build", required=True, help="the folder of glouto and glouto-board")
    parser.add_argument("--sanitized", action="store_true",
                        help="the programs are built with AddressSanitizer: no limit on a "
                             "replay's address space, which its shadow memory needs")
    known, rest = parser.parse_known_args()
    config.verifier_args = ["--verify-memory", "0"] if known.sanitized else []
    config.build = os.path.abspath(known.build)
    config.glouto = os.path.join(config.build, "glouto")
    missing = [p for p in (os.path.join(PG_BIN, "initdb"), os.path.join(PG_BIN, "pg_ctl"))
               if not os.access(p, os.X_OK)]
    if not shutil.which("nginx") and not os.access("/usr/sbin/nginx", os.X_OK):
        missing.append("nginx")
    if missing:
        print("board cluster tests skipped: %s missing (scripts/setup.sh --test installs "
              "postgresql and nginx)" % ", ".join(missing))
        sys.exit(SKIPPED)
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
