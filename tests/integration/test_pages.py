"""The program's own pages driven through WebKitWebDriver, which starts Hydrel itself."""

import datetime
import json
import os
import signal
import time
import unittest
import urllib.parse
from pathlib import Path

import harness
import webdriver
from cases import DesktopCase, local_now, today_key

ROOT = Path(__file__).resolve().parents[2]
# The layout rules of the page tests, a function body that returns the faults it finds.
LAYOUT_FAULTS = (ROOT / "app" / "pages" / "e2e" / "layout-faults.js").read_text()
LANGUAGES = list(json.loads((ROOT / "shared" / "translations" / "translations.json").read_text()))

INVOKE = """
const [command, args, done] = arguments;
window.__SHELL__.invoke(command, args).then(() => done(true), (e) => done('failed: ' + e));
"""
CARD_HEIGHTS = "return [...document.querySelectorAll('.card')].map((c) => c.getBoundingClientRect().height);"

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


class LanguageLayoutTest(DesktopCase):
    def test_every_language_keeps_the_layout_rules_in_the_program_itself(self):
        # Three of eight today and a streak of two: the fullest today view.
        day = lambda back: (local_now() - datetime.timedelta(days=back)).strftime("%Y-%m-%d")  # noqa: E731
        self.desktop.write_state({"settings": {"goal": 8, "language": "en"},
                                  "history": {day(0): 3, day(1): 8, day(2): 8}})
        driver = webdriver.Driver(self.desktop)
        self.track(driver.proc)
        session = driver.session(harness.hydrel_binary())
        self.addCleanup(session.close)
        session.wait_for("return !!document.querySelector('.today-card');", 20, "the today view")

        def invoke(command, args):
            self.assertIs(session.execute_async(INVOKE, command, args), True, command)

        def faults(what):
            time.sleep(1)  # the view's entrance and the week bars come to rest
            return [f"{what}: {fault}" for fault in session.execute(LAYOUT_FAULTS)]

        found = []
        settings = self.desktop.read_state()["settings"]
        for code in LANGUAGES:
            invoke("update_settings", {"settings": {**settings, "language": code}})
            session.wait_for("return document.querySelector('.app').lang === arguments[0];", 5, code, code)
            found += faults(f"{code}, today")
            unpaused = session.execute(CARD_HEIGHTS)

            invoke("pause", {"minutes": 60})
            session.wait_for("return !!document.querySelector('.link');", 5, "the resume button")
            found += faults(f"{code}, today paused")
            if session.execute(CARD_HEIGHTS) != unpaused:
                found.append(f"{code}: pausing changes the cards' heights from {unpaused} to {session.execute(CARD_HEIGHTS)}")
            invoke("pause", {"minutes": 0})

            session.execute("document.querySelectorAll('.tab')[1].click();")
            session.wait_for("return !!document.querySelector('.setting');", 5, "the settings view")
            found += faults(f"{code}, settings")
            session.execute("document.querySelectorAll('.tab')[0].click();")
            session.wait_for("return !!document.querySelector('.today-card') && !document.querySelector('.setting');",
                             5, "the today view")
        self.assertEqual(found, [])


if __name__ == "__main__":
    unittest.main()
