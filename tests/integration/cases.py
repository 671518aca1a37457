"""The base of every integration test: a private desktop on which the test plays the tray host."""

import datetime
import sys
import time
import unittest
import zoneinfo

import harness
import sni
from harness import wait_until

# A zone far from UTC and off the whole hour, so that a program using UTC where it should use
# local time gets another hour and often another date.
ZONE = "Asia/Kolkata"

MAIN_TITLE = "Hydrel"
REMINDER_TITLE = "Hydrel reminder"


def local_now():
    return datetime.datetime.now(zoneinfo.ZoneInfo(ZONE))


def today_key():
    return local_now().strftime("%Y-%m-%d")


class DesktopCase(unittest.TestCase):
    width, height = 1280, 800

    def setUp(self):
        self.desktop = harness.Desktop(self.width, self.height, tz=ZONE)
        self.desktop.__enter__()
        self.addCleanup(self.desktop.close)
        self.bus = sni.connect(self.desktop.bus_address)
        self.addCleanup(self.bus.close)
        self.watcher = sni.Watcher(self.bus)
        self.addCleanup(self.watcher.release)
        self._started = []
        self.addCleanup(self._show_program_output)

    def _show_program_output(self):
        for proc in self._started:
            text = proc.stderr()
            if text.strip():
                sys.stderr.write(f"---- standard error of {proc.name} ----\n{text}\n")

    def start_hydrel(self, *args, name="hydrel", env=None):
        """Starts Hydrel; `env` changes its environment (None unsets a variable)."""
        proc = self.desktop.start_program([harness.hydrel_binary(), *args], name, env)
        self._started.append(proc)
        return proc

    def track(self, proc):
        self._started.append(proc)
        return proc

    def tray_item(self, proc, timeout=20):
        """The item that the program registered with our watcher, once its first refresh set the
        tooltip (the setup has finished then)."""
        def registered():
            self.assertTrue(proc.running(), "Hydrel ended before it registered its tray item")
            return self.watcher.items
        name, path = wait_until(registered, timeout, what="the tray item's registration")[0]
        item = sni.TrayItem(self.bus, name, path)
        self.wait_for_tooltip(item, "Hydrel · 0/8", timeout)
        return item

    def wait_for_tooltip(self, item, text, timeout=10):
        wait_until(lambda: text in item.tooltip_texts(), timeout, what=f"the tooltip {text!r}")

    def wait_for_window(self, title, timeout=10):
        return wait_until(lambda: self.desktop.mapped_window(title), timeout, what=f"the window {title!r}")

    def assert_no_window_for(self, seconds, titles=(MAIN_TITLE, REMINDER_TITLE)):
        """No window of these titles is mapped at any look during `seconds`."""
        deadline = time.monotonic() + seconds
        while True:
            harness.pump()
            for title in titles:
                self.assertIsNone(self.desktop.mapped_window(title), f"the window {title!r} is shown")
            if time.monotonic() >= deadline:
                return
            time.sleep(0.05)

    def wait_for_state(self, predicate, timeout, what):
        """The state file's content once `predicate` holds for it."""
        def ready():
            state = self.desktop.read_state()
            return state if state is not None and predicate(state) else None
        return wait_until(ready, timeout, what=what)
