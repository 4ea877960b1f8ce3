"""Debian's chromium, headless, driven through the DevTools protocol over a pipe, and a local
web server on 127.0.0.1: what the browser tests and the browser benchmark run the page with.
Python's standard library only."""

import base64
import functools
import http.server
import json
import os
import shutil
import subprocess
import tempfile
import threading
import time
import urllib.parse

CHROMIUM = os.environ.get("GLOUTO_CHROMIUM", "/usr/bin/chromium")


class Server:
    """Serves one folder on 127.0.0.1, on a free port (or the given one: the same site again
    after the server was stopped), from a thread. `answers` maps a path to a function(handler)
    that answers it instead (a server that misbehaves on purpose)."""

    def __init__(self, folder, port=0, answers=None):
        handler = functools.partial(_QuietHandler, directory=folder, answers=answers or {})
        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", port), handler)
        self.port = self.httpd.server_address[1]
        self.url = "http://127.0.0.1:%d/" % self.httpd.server_address[1]
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)
        self.thread.start()

    def close(self):
        self.httpd.shutdown()
        self.httpd.server_close()


class _QuietHandler(http.server.SimpleHTTPRequestHandler):
    requested = []  # every path asked for, by every server of this process

    def __init__(self, *args, answers, **kwargs):
        self.answers = answers
        super().__init__(*args, **kwargs)

    def log_message(self, *args):
        pass

    def do_GET(self):
        _QuietHandler.requested.append(self.path)
        answer = self.answers.get(urllib.parse.urlparse(self.path).path)
        if answer:
            answer(self)
        else:
            super().do_GET()


def requested_paths():
    return list(_QuietHandler.requested)


class Browser:
    """One headless chromium with one page, spoken to over --remote-debugging-pipe."""

    def __init__(self, width=1000, height=900):
        self.profile = tempfile.mkdtemp(prefix="glouto-chromium-")
        to_browser_read, self._to_browser = os.pipe()
        self._from_browser, from_browser_write = os.pipe()
        args = [CHROMIUM, "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                "--disable-background-networking", "--disable-component-update",
                "--disable-sync", "--disable-extensions", "--mute-audio",
                "--autoplay-policy=no-user-gesture-required",
                "--user-data-dir=" + self.profile, "--remote-debugging-pipe",
                "--window-size=%d,%d" % (width, height)]
        if os.geteuid() == 0:
            args.append("--no-sandbox")  # chromium's sandbox refuses to run as root
        args.append("about:blank")

        def wire_pipes():
            os.dup2(to_browser_read, 3)
            os.dup2(from_browser_write, 4)

        self.process = subprocess.Popen(args, pass_fds=(3, 4), preexec_fn=wire_pipes,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        # pass_fds keeps 3 and 4 open in the child; the originals close here.
        os.close(to_browser_read)
        os.close(from_browser_write)
        self._buffer = b""
        self._next_id = 0
        self.events = []
        targets = self.call("Target.getTargets")["targetInfos"]
        page = next(t for t in targets if t["type"] == "page")
        self.session = self.call("Target.attachToTarget", targetId=page["targetId"],
                                 flatten=True)["sessionId"]
        self.page("Page.enable")
        self.page("Runtime.enable")
        self.page("Emulation.setDeviceMetricsOverride", width=width, height=height,
                  deviceScaleFactor=1, mobile=False)

    def screen(self, width, height):
        """From the next page on: a computer's screen of width x height CSS pixels."""
        self.page("Emulation.setDeviceMetricsOverride", width=width, height=height,
                  deviceScaleFactor=1, mobile=False)

    def phone(self, width, height):
        """From the next page on: a phone's screen of width x height CSS pixels, and touch."""
        self.page("Emulation.setDeviceMetricsOverride", width=width, height=height,
                  deviceScaleFactor=2, mobile=True)
        self.page("Emulation.setTouchEmulationEnabled", enabled=True, maxTouchPoints=5)

    def touch(self, kind, *points):
        """A touch event: touchStart, touchMove or touchEnd, with the fingers at points (x, y)."""
        self.page("Input.dispatchTouchEvent", type=kind,
                  touchPoints=[{"x": x, "y": y} for x, y in points])

    def centre(self, selector):
        """The middle of the element, in CSS pixels of the page's viewport."""
        return self.evaluate(
            "(r => [r.x + r.width / 2, r.y + r.height / 2])(document.querySelector(%s)"
            ".getBoundingClientRect())" % json.dumps(selector))

    def tap(self, selector):
        x, y = self.centre(selector)
        self.touch("touchStart", (x, y))
        self.touch("touchEnd")

    def close(self):
        try:
            self.call("Browser.close")
        except Exception:
            pass
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        os.close(self._to_browser)
        os.close(self._from_browser)
        shutil.rmtree(self.profile, ignore_errors=True)

    def _send(self, message):
        os.write(self._to_browser, json.dumps(message).encode() + b"\0")

    def _receive(self):
        while b"\0" not in self._buffer:
            chunk = os.read(self._from_browser, 1 << 20)
            if not chunk:
                raise RuntimeError("chromium has gone")
            self._buffer += chunk
        message, self._buffer = self._buffer.split(b"\0", 1)
        return json.loads(message)

    def call(self, method, session=None, **params):
        self._next_id += 1
        message = {"id": self._next_id, "method": method, "params": params}
        if session:
            message["sessionId"] = session
        self._send(message)
        while True:
            reply = self._receive()
            if reply.get("id") == self._next_id:
                if "error" in reply:
                    raise RuntimeError("%s: %s" % (method, reply["error"]))
                return reply.get("result", {})
            self.events.append(reply)

    def page(self, method, **params):
        return self.call(method, session=self.session, **params)

    def evaluate(self, expression):
        result = self.page("Runtime.evaluate", expression=expression, returnByValue=True,
                           awaitPromise=True)
        if "exceptionDetails" in result:
            raise RuntimeError("%s: %s" % (expression, result["exceptionDetails"]))
        return result["result"].get("value")

    def open(self, url, timeout=60):
        """Navigates to url and waits until its document has been parsed, so that what runs
        next runs in it and not in the page before."""
        seen = len(self.events)
        self.page("Page.navigate", url=url)
        deadline = time.monotonic() + timeout
        while not any(e.get("method") == "Page.domContentEventFired" for e in self.events[seen:]):
            if time.monotonic() > deadline:
                raise TimeoutError("%s was not loaded" % url)
            time.sleep(0.02)
            self.call("Browser.getVersion")  # reads the events that came meanwhile

    def open_on_virtual_time(self, url, budget_ms, timeout=60):
        """Opens url with the page's clock on virtual time, as chromium's --virtual-time-budget
        runs it (headless screenshots): time stands while the page works or fetches and jumps to
        its next timer when it idles, and stops for good after budget_ms. A page stays on
        virtual time from then on: give it a browser of its own."""
        self.page("Emulation.setVirtualTimePolicy", policy="pause")
        seen = len(self.events)
        self.page("Page.navigate", url=url)
        self.page("Emulation.setVirtualTimePolicy", policy="pauseIfNetworkFetchesPending",
                  budget=budget_ms)
        deadline = time.monotonic() + timeout
        while not any(e.get("method") == "Emulation.virtualTimeBudgetExpired"
                      for e in self.events[seen:]):
            if time.monotonic() > deadline:
                raise TimeoutError("the page's virtual time did not run out")
            time.sleep(0.05)
            self.call("Browser.getVersion")  # reads the events that came meanwhile

    def wait_for_title(self, titles, timeout=60):
        """Waits until the page's title is one of `titles`; returns it."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            title = self.evaluate("document.readyState === 'loading' ? '' : document.title")
            if title in titles:
                return title
            time.sleep(0.05)
        raise TimeoutError("the page's title stayed %r" % title)

    def screenshot(self, clip=None):
        """A PNG of the page's region clip = (x, y, width, height), in CSS pixels, or of the
        whole viewport."""
        if clip is None:
            return base64.b64decode(self.page("Page.captureScreenshot", format="png")["data"])
        x, y, w, h = clip
        data = self.page("Page.captureScreenshot", format="png",
                         clip={"x": x, "y": y, "width": w, "height": h, "scale": 1})["data"]
        return base64.b64decode(data)
