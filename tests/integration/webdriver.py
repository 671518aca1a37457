"""A small client of WebKitWebDriver's W3C protocol (HTTP with JSON bodies)."""

import json
import socket
import time
import urllib.error
import urllib.request

from harness import wait_until

ELEMENT = "element-6066-11e4-a52e-4f735466cecf"


class WebDriverError(Exception):
    def __init__(self, status, error, message):
        super().__init__(f"{status} {error}: {message}")
        self.status, self.error = status, error


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Driver:
    """A WebKitWebDriver on the desktop; `session` starts the program under it."""

    def __init__(self, desktop, target=None, name="webdriver", env=None):
        """`target`: the inspector address ("ip:port") of a program that already runs, to drive it
        instead of starting one. `env` changes the environment of the driver and of the program it
        starts (None unsets a variable)."""
        self.port = free_port()
        argv = ["WebKitWebDriver", f"--port={self.port}"] + ([f"--target={target}"] if target else [])
        self.proc = desktop.start_program(argv, name, env)
        self.base = f"http://127.0.0.1:{self.port}"
        wait_until(self._listening, 10, what="WebKitWebDriver")

    def _listening(self):
        try:
            with socket.create_connection(("127.0.0.1", self.port), timeout=0.2):
                return True
        except OSError:
            return False

    def request(self, method, path, body=None, timeout=60):
        data = json.dumps(body).encode() if body is not None else None
        req = urllib.request.Request(self.base + path, data=data, method=method,
                                     headers={"Content-Type": "application/json; charset=utf-8"})
        try:
            with urllib.request.urlopen(req, timeout=timeout) as response:
                return json.loads(response.read() or b"{}").get("value")
        except urllib.error.HTTPError as e:
            value = json.loads(e.read() or b"{}").get("value", {})
            raise WebDriverError(e.code, value.get("error"), value.get("message")) from None

    def session(self, binary=None, args=()):
        """A session of the program `binary`, started for it; without one, of the target."""
        options = {"alwaysMatch": {"webkitgtk:browserOptions": {"binary": binary, "args": list(args)}}} if binary else {}
        value = self.request("POST", "/session", {"capabilities": options})
        return Session(self, value["sessionId"])

    def attach(self):
        """A session on the program the driver was given as its target."""
        value = self.request("POST", "/session", {"capabilities": {"alwaysMatch": {}}})
        return Session(self, value["sessionId"])


class Session:
    def __init__(self, driver, session_id):
        self.driver, self.id = driver, session_id

    def _call(self, method, path, body=None, timeout=60):
        return self.driver.request(method, f"/session/{self.id}{path}", body, timeout)

    def execute(self, script, *args):
        return self._call("POST", "/execute/sync", {"script": script, "args": list(args)})

    def execute_async(self, script, *args):
        """`script` ends by calling arguments[arguments.length - 1] with its result."""
        return self._call("POST", "/execute/async", {"script": script, "args": list(args)})

    def find(self, css):
        return self._call("POST", "/element", {"using": "css selector", "value": css})[ELEMENT]

    def find_all(self, css):
        return [e[ELEMENT] for e in self._call("POST", "/elements", {"using": "css selector", "value": css})]

    def click(self, element):
        self._call("POST", f"/element/{element}/click", {})

    def text(self, element):
        return self._call("GET", f"/element/{element}/text")

    @property
    def url(self):
        return self._call("GET", "/url")

    def navigate(self, url, timeout=20):
        self._call("POST", "/url", {"url": url}, timeout)

    def window_handles(self):
        return self._call("GET", "/window/handles")

    def close(self):
        try:
            self._call("DELETE", "", timeout=10)
        except (WebDriverError, OSError):
            pass

    def wait_for(self, script, timeout, what, *args):
        """Runs `script` until it returns a true value, which is returned."""
        deadline = time.monotonic() + timeout
        while True:
            value = self.execute(script, *args)
            if value:
                return value
            if time.monotonic() >= deadline:
                raise TimeoutError(f"timed out after {timeout} s waiting for {what}")
            time.sleep(0.02)
