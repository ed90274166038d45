"""A page opened from disk in headless Chromium, driven over the DevTools protocol.

The browser talks through a pipe (--remote-debugging-pipe: commands on descriptor 3, replies
on descriptor 4, each message ending with a NUL byte), so no port is opened. It runs with a
fresh profile in the temporary directory and with networking off; console messages and
uncaught exceptions of the page are collected.

The browser is the one named by the CHROMIUM environment variable, else chromium on PATH.
"""

import json
import os
import select
import shutil
import subprocess
import tempfile
import time


def find_chromium():
    named = os.environ.get("CHROMIUM")
    if named:
        return named
    for name in ("chromium", "chromium-browser"):
        found = shutil.which(name)
        if found:
            return found
    raise RuntimeError("no chromium on PATH (set CHROMIUM to the browser's path)")


class Page:
    def __init__(self, timeout=60.0):
        self.timeout = timeout
        self.profile = tempfile.TemporaryDirectory(prefix="headless-page-")
        args = [find_chromium(), "--headless", "--disable-gpu", "--disable-quic",
                "--no-first-run", "--disable-background-networking",
                "--disable-component-update", "--disable-sync", "--disable-extensions",
                # Containers often have a small /dev/shm.
                "--disable-dev-shm-usage",
                "--user-data-dir=" + self.profile.name, "--remote-debugging-pipe",
                # Nothing may be fetched: every host name resolves nowhere.
                "--host-resolver-rules=MAP * ~NOTFOUND", "--proxy-server=127.0.0.1:9"]
        if os.geteuid() == 0:
            # The sandbox refuses to start as root (CI); users run without this.
            args.append("--no-sandbox")
        args.append("about:blank")
        to_browser_read, self._to_browser = os.pipe()
        self._from_browser, from_browser_write = os.pipe()

        def wire():
            os.dup2(to_browser_read, 3)
            os.dup2(from_browser_write, 4)

        self.process = subprocess.Popen(args, pass_fds=(3, 4), preexec_fn=wire,
                                        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
        os.close(to_browser_read)
        os.close(from_browser_write)
        self._buffer = b""
        self._next_id = 0
        self.events = []
        target = self._call("Target.createTarget", {"url": "about:blank"})["targetId"]
        self.session = self._call("Target.attachToTarget",
                                  {"targetId": target, "flatten": True})["sessionId"]
        for domain in ("Runtime", "Page", "Log", "Network"):
            self.call(domain + ".enable")

    def close(self):
        try:
            self._call("Browser.close")
        except Exception:
            pass
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        os.close(self._to_browser)
        os.close(self._from_browser)
        self.profile.cleanup()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def _receive(self):
        deadline = time.monotonic() + self.timeout
        while b"\0" not in self._buffer:
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([self._from_browser], [], [], left)[0]:
                raise RuntimeError("the browser did not answer in time")
            chunk = os.read(self._from_browser, 1 << 16)
            if not chunk:
                raise RuntimeError("the browser closed its pipe")
            self._buffer += chunk
        message, _, self._buffer = self._buffer.partition(b"\0")
        return json.loads(message)

    def _call(self, method, params=None, session=None):
        self._next_id += 1
        message = {"id": self._next_id, "method": method, "params": params or {}}
        if session:
            message["sessionId"] = session
        os.write(self._to_browser, json.dumps(message).encode() + b"\0")
        while True:
            reply = self._receive()
            if reply.get("id") == self._next_id:
                if "error" in reply:
                    raise RuntimeError(method + ": " + json.dumps(reply["error"]))
                return reply.get("result", {})
            self.events.append(reply)

    def call(self, method, params=None):
        return self._call(method, params, self.session)

    def _load(self, url):
        self.events.clear()
        self.call("Page.navigate", {"url": url})
        while not any(e.get("method") == "Page.loadEventFired" for e in self.events):
            self.events.append(self._receive())

    def open(self, path, fragment=""):
        """Loads the file afresh (a new document, also when only the fragment differs from
        the page shown) and waits for its load event."""
        self._load("about:blank")
        self._load("file://" + os.path.abspath(path) + fragment)

    def evaluate(self, expression):
        """The value of a JavaScript expression in the page (JSON-like values only)."""
        result = self.call("Runtime.evaluate", {"expression": expression,
                                                "returnByValue": True, "awaitPromise": True})
        if "exceptionDetails" in result:
            raise RuntimeError("the page threw: " + json.dumps(result["exceptionDetails"]))
        return result["result"].get("value")

    def screenshot(self, path):
        data = self.call("Page.captureScreenshot", {"format": "png",
                                                    "captureBeyondViewport": True})["data"]
        import base64
        with open(path, "wb") as f:
            f.write(base64.b64decode(data))

    def problems(self):
        """Console errors and warnings, uncaught exceptions and requests of the page."""
        found = []
        for e in self.events:
            method = e.get("method")
            params = e.get("params", {})
            if method == "Runtime.exceptionThrown":
                found.append("exception: " + json.dumps(params.get("exceptionDetails", {})))
            elif method == "Runtime.consoleAPICalled" and params.get("type") in ("error",
                                                                                 "warning",
                                                                                 "assert"):
                found.append("console: " + json.dumps(params.get("args", [])))
            elif method == "Log.entryAdded" and params.get("entry", {}).get("level") in (
                    "error", "warning"):
                found.append("log: " + params["entry"].get("text", ""))
            elif method == "Network.requestWillBeSent":
                url = params.get("request", {}).get("url", "")
                if not url.startswith("file://"):
                    found.append("request: " + url)
        return found
