"""The program's own pages driven through WebKitWebDriver, which starts Hydrel itself."""

import json
import os
import signal
import unittest
import urllib.parse

import harness
import webdriver
from cases import DesktopCase, today_key

COUNT = """
const e = document.querySelector('.big-count') || document.querySelector('.big');
return e ? e.textContent.trim() : null;
"""

LOG_BUTTON = "button.btn.btn-dark"

RECORD_STATE_EVENTS = """
window.__stateEvents = [];
return window.__SHELL__.listen('hydrel://state', (s) => window.__stateEvents.push(s)).then(() => true);
"""

# A frame of another origin asks for a command straight through the bridge's message port
# (it gets no __SHELL__ of its own) and tells the page what came back.
FOREIGN_FRAME = """
<script>
const report = (text) => parent.postMessage('foreign:' + text, '*');
const port = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.hydrelShell;
if (window.__SHELL__) report('has __SHELL__');
else if (!port) report('no port');
else port.postMessage({op: 'invoke', command: 'drink', args: {}}).then(
  (answer) => report('answer ' + answer), (error) => report('error ' + error));
</script>
"""

EMBED_FRAME = """
const [attribute, value] = arguments;
window.__foreign = [];
window.addEventListener('message', (e) => {
  if (typeof e.data === 'string' && e.data.startsWith('foreign:')) window.__foreign.push(e.data.slice(8));
});
const frame = document.createElement('iframe');
if (attribute === 'sandbox') frame.setAttribute('sandbox', 'allow-scripts');
frame.setAttribute(attribute === 'sandbox' ? 'srcdoc' : 'src', value);
document.body.appendChild(frame);
return true;
"""


def _command_name(pid):
    try:
        with open(f"/proc/{pid}/comm") as f:
            return f.read().strip()
    except OSError:
        return None


def _environment(pid):
    with open(f"/proc/{pid}/environ", "rb") as f:
        return dict(entry.decode().split("=", 1) for entry in f.read().split(b"\0") if b"=" in entry)


class PageTest(DesktopCase):
    def setUp(self):
        super().setUp()
        self.driver = webdriver.Driver(self.desktop)
        self.track(self.driver.proc)  # the program's own output goes to the driver's
        self.session = self.driver.session(harness.hydrel_binary())
        self.addCleanup(self.session.close)
        self.wait_for_count("0", 20)

    def count(self):
        return self.session.execute(COUNT)

    def wait_for_count(self, text, timeout):
        self.session.wait_for(f"return (() => {{{COUNT}}})() === arguments[0];", timeout, f"the count {text} on the page",
                              text)

    def test_log_button_shows_the_count_that_the_state_event_brings(self):
        self.assertTrue(self.session.execute_async(
            "const done = arguments[arguments.length - 1];"
            + "(() => {" + RECORD_STATE_EVENTS + "})().then(done, (e) => done('listen failed: ' + e));"))

        self.session.click(self.session.find(LOG_BUTTON))

        self.wait_for_count("1", 10)
        events = self.session.execute("return window.__stateEvents;")
        self.assertTrue(events, "no hydrel://state event reached the page")
        self.assertEqual(events[-1]["today"], 1)
        state = self.desktop.read_state()
        self.assertEqual(state["history"][today_key()], 1)

    def test_the_pages_come_back_when_their_web_process_ends(self):
        self.session.click(self.session.find(LOG_BUTTON))
        self.wait_for_count("1", 10)
        tree = harness.process_tree(self.driver.proc.pid)
        hydrel = next(pid for pid in tree if _command_name(pid) == "Hydrel")
        inspector = _environment(hydrel)["WEBKIT_INSPECTOR_SERVER"]
        killed = [pid for pid in tree if _command_name(pid) == "WebKitWebProces"]
        self.assertTrue(killed, "no web process found")
        for pid in killed:
            os.kill(pid, signal.SIGKILL)

        # WebDriver ends a session whose page crashed; a new one drives the Hydrel that runs on.
        self.session = webdriver.Driver(self.desktop, target=inspector, name="webdriver-again").session()
        self.addCleanup(self.session.close)
        self.wait_for_count("1", 20)
        self.assertTrue(hydrel in harness.process_tree(self.driver.proc.pid))

    def test_a_page_of_another_origin_cannot_call_a_command(self):
        own_url = self.session.url
        self.assertTrue(own_url.startswith("hydrel-app://"), own_url)

        for url in ("data:text/html,<p>foreign</p>", "http://127.0.0.1:9/"):
            with self.subTest(navigate_to=url):
                try:
                    self.session.navigate(url, timeout=3)
                except (webdriver.WebDriverError, OSError):
                    pass  # a refused navigation may be reported as an error
                self.assertEqual(self.session.url, own_url)

        opened = self.session.execute("return [window.open('data:text/html,<p>foreign</p>'), window.open('/index.html')]"
                                      ".map((w) => w === null);")
        self.assertEqual(opened, [True, True], "the page opened a window")

        frames = [("src", "data:text/html," + urllib.parse.quote(FOREIGN_FRAME)), ("sandbox", FOREIGN_FRAME)]
        for attribute, value in frames:
            with self.subTest(frame=attribute):
                self.session.execute(EMBED_FRAME, attribute, value)
                # A frame that is refused its load reports nothing; one that loads must be refused its call.
                try:
                    reports = self.session.wait_for("return window.__foreign.length ? window.__foreign : null;", 3,
                                                    "the foreign frame's report")
                except TimeoutError:
                    reports = []
                self.assertFalse([r for r in reports if r.startswith("answer")],
                                 f"the foreign frame's call was answered: {reports}")
                state = self.desktop.read_state()
                self.assertIsNone(state and state.get("history", {}).get(today_key()),
                                  f"the foreign frame logged a glass: {json.dumps(state)}")
        self.assertEqual(self.count(), "0")


if __name__ == "__main__":
    unittest.main()
