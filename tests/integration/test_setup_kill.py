"""The installer killed between any two of its steps: after one ordinary install and one ordinary
uninstall the home is as it was, nothing stranded and nothing left over.

A preloaded library (kill_shim.c) counts the installer's changes to the user's folders and kills
it (SIGKILL) just before the chosen one. CI tries a spread of moments; HYDREL_KILL_TRIALS=all tries
every one, and HYDREL_KILL_TRIALS=N that many spread over install and uninstall each;
HYDREL_KILL_SHARD=I/N runs only every N-th of those trials, from the I-th (0-based), so that
several runs side by side share a long run.
"""

import glob
import hashlib
import json
import os
import time
import unittest

import harness
import webdriver
from cases import DesktopCase
from harness import wait_until
from test_setup import process_of

INVOKE = """
const done = arguments[arguments.length - 1];
window.__SHELL__.invoke(arguments[0], arguments[1]).then((v) => done(["ok", v]), (e) => done(["error", String(e)]));
"""
START = """
window.__SHELL__.invoke(arguments[0], arguments[1]).then(() => {}, () => {});
return true;
"""
OPTIONS = {"options": {"startup": True, "shortcut": True, "delay": 30, "goal": 6, "language": "en", "erase": True}}
CI_TRIALS = 8


def spread(total, count):
    """`count` kill points spread over 1..total, both ends included; every one for "all"."""
    if count == "all" or count >= total:
        return list(range(1, total + 1))
    return sorted({1 + round(i * (total - 1) / (count - 1)) for i in range(count)}) if count > 1 else [total]


class KillTest(DesktopCase):
    def setUp(self):
        super().setUp()
        self.setup = os.path.abspath(harness.setup_binary())
        self.shim = os.path.abspath(os.environ["HYDREL_KILL_SHIM"])
        d = self.desktop
        self.folder = d.data_home / "Programs" / "Hydrel"
        self.watched = [d.data_home, d.config_home, d.home / "Desktop", d.hkcu, d.tmp]
        # The relaunch's copy in the temporary folder is written before the run; kills land in the run.
        self.kill_under = [d.data_home, d.config_home, d.home / "Desktop", d.hkcu]
        self.count_file = d.root / "kill-count"

    # ---- driving the real program

    def driven(self, argv, extra_env=None, name="setup"):
        """The program started with an inspector, and a WebDriver session on its page."""
        inspector = f"127.0.0.1:{webdriver.free_port()}"
        env = {"WEBKIT_INSPECTOR_SERVER": inspector, **(extra_env or {})}
        proc = self.track(self.desktop.start_program(argv, name, env))
        driver = webdriver.Driver(self.desktop, target=inspector, name=f"driver-{name}")
        self.track(driver.proc)
        session = wait_until(lambda: self._attach(driver, proc), 60, what=f"a session on {name}")
        return proc, session, driver

    def _attach(self, driver, proc=None):
        if proc:
            self.assertTrue(proc.running(), f"{proc.name} ended before its page came: {proc.stderr()}")
        try:
            session = driver.attach()
        except (webdriver.WebDriverError, OSError):
            return None
        session.wait_for("return !!window.__SHELL__ && document.readyState === 'complete';", 20, "the page")
        return session

    def end(self, proc, session, driver):
        session.close()
        proc.stop()
        driver.proc.stop()

    def apply(self, argv, name):
        proc, session, driver = self.driven(argv, name=name)
        answer = session.execute_async(INVOKE, "apply", OPTIONS)
        self.end(proc, session, driver)
        return answer

    def install(self):
        return self.apply([self.setup], "install")

    def uninstall(self):
        """The installed uninstaller, run in place (its relaunch is tried in the kill trials)."""
        return self.apply([str(self.folder / "Uninstall"), "--maintenance"], "uninstall")

    def shim_env(self, kill_at=None):
        env = {"LD_PRELOAD": self.shim, "HYDREL_KILL_UNDER": ":".join(map(str, self.kill_under)),
               "HYDREL_KILL_COUNT": str(self.count_file)}
        if kill_at:
            env["HYDREL_KILL_AT"] = str(kill_at)
        return env

    def killed_apply(self, argv, kill_at, name, relaunch=False):
        """Runs apply under the shim; with kill_at, waits until the shim has killed the process."""
        self.count_file.unlink(missing_ok=True)
        if relaunch:
            # The installed uninstaller hands over to its copy, which the driver then drives.
            inspector = f"127.0.0.1:{webdriver.free_port()}"
            first = self.track(self.desktop.start_program(argv, name, {"WEBKIT_INSPECTOR_SERVER": inspector,
                                                                       **self.shim_env(kill_at)}))
            self.assertEqual(first.wait(20), 0)
            driver = webdriver.Driver(self.desktop, target=inspector, name=f"driver-{name}")
            self.track(driver.proc)
            session = wait_until(lambda: self._attach(driver), 60, what="a session on the copy")
            copy = glob.glob(str(self.desktop.tmp / "Hydrel-remove-*"))
            self.assertEqual(len(copy), 1, copy)
            pid = process_of(copy[0])
            proc = None
        else:
            proc, session, driver = self.driven(argv, self.shim_env(kill_at), name)
            pid = proc.pid
        if kill_at:
            session.execute(START, "apply", OPTIONS)
            wait_until(lambda: not alive(pid), 30, what=f"the kill at change {kill_at}")
        else:
            self.assertEqual(session.execute_async(INVOKE, "apply", OPTIONS), ["ok", None])
        session.close()
        driver.proc.stop()
        if proc:
            proc.stop()
        else:
            reap(pid)
        return int(self.count_file.read_text()) if self.count_file.exists() else 0

    # ---- what the home holds

    def picture(self):
        """Every path below the watched folders with its kind, mode and bytes; the hive as values."""
        found = {}
        for top in self.watched:
            for root, dirs, files in os.walk(top):
                for name in dirs + files:
                    path = os.path.join(root, name)
                    st = os.lstat(path)
                    if path == str(self.desktop.hkcu / "HKCU.json"):
                        found[path] = (st.st_mode, json.loads(open(path).read()))
                    elif os.path.islink(path):
                        found[path] = (st.st_mode, os.readlink(path))
                    elif os.path.isfile(path):
                        with open(path, "rb") as f:
                            found[path] = (st.st_mode, f.read())
                    else:
                        found[path] = (st.st_mode, None)
        # WebKit's own caches and site data are not the installer's.
        return {p: v for p, v in found.items() if "/webkitgtk" not in p and "/hydrel_setup" not in p
                and not p.startswith(str(self.desktop.cache_home))}

    def test_killed_at_any_change_the_next_install_and_uninstall_leave_the_home_as_it_was(self):
        # The folders an install makes along the way stay; so the reference is after a first round.
        self.assertEqual(self.install(), ["ok", None])
        self.assertEqual(self.uninstall(), ["ok", None])
        reference = self.picture()

        install_changes = self.killed_apply([self.setup], None, "count-install")
        uninstall_changes = self.killed_apply([str(self.folder / "Uninstall"), "--maintenance"], None, "count-uninstall")
        self.assertEqual(self.picture(), reference)
        self.assertGreater(install_changes, 10)
        self.assertGreater(uninstall_changes, 5)

        wanted = os.environ.get("HYDREL_KILL_TRIALS", str(CI_TRIALS))
        count = "all" if wanted == "all" else int(wanted)
        trials = [("install", k) for k in spread(install_changes, count)] + \
                 [("uninstall", k) for k in spread(uninstall_changes, count)]
        shard, shards = map(int, os.environ.get("HYDREL_KILL_SHARD", "0/1").split("/"))
        trials = trials[shard::shards]
        started = time.monotonic()
        stranded = []
        for kind, k in trials:
            with self.subTest(kind=kind, change=k):
                if kind == "install":
                    self.killed_apply([self.setup], k, f"kill-install-{k}")
                else:
                    self.assertEqual(self.install(), ["ok", None])
                    self.killed_apply([str(self.folder / "Uninstall"), "--uninstall"], k, f"kill-uninstall-{k}",
                                      relaunch=True)
                # A run killed after its last change (or an uninstall before its first) left a
                # whole installation, which the install then reports.
                installed, removed = self.install(), self.uninstall()
                after = self.picture()
                difference = sorted(set(after) ^ set(reference))
                if installed not in (["ok", None], ["error", "installed"]) or removed != ["ok", None] or after != reference:
                    stranded.append((kind, k, installed, removed, difference[:5]))
                self.assertIn(installed, (["ok", None], ["error", "installed"]))
                self.assertEqual(removed, ["ok", None])
                self.assertEqual(difference, [])
                self.assertEqual(after, reference)
        print(f"\n{len(trials)} kills ({install_changes} changes in an install, {uninstall_changes} in an uninstall), "
              f"{len(stranded)} stranded, in {time.monotonic() - started:.0f} s")

    def test_whatever_lies_at_the_record_name_after_a_kill_the_next_start_brings_the_home_back(self):
        """A damaged record, or something else in its place, neither hangs the installer nor strands
        the home; it is kept aside, and a planted record is refused with the user's file kept."""
        self.assertEqual(self.install(), ["ok", None])
        self.assertEqual(self.uninstall(), ["ok", None])
        reference = self.picture()
        install_changes = self.killed_apply([self.setup], None, "count-install")
        uninstall_changes = self.killed_apply([str(self.folder / "Uninstall"), "--maintenance"], None, "count-uninstall")
        record = self.desktop.hkcu / "hydrel_setup.journal"
        thesis = self.desktop.home / "Documents" / "thesis.txt"

        def fifo():
            record.unlink()
            os.mkfifo(record)

        def folder():
            record.unlink()
            record.mkdir()

        def cut_short():
            record.write_bytes(record.read_bytes()[:-1])

        def planted():
            text = json.loads(record.read_text())
            thesis.parent.mkdir(exist_ok=True)
            thesis.write_text("")
            text["files"].append({"path": str(thesis), "sha256": hashlib.sha256(b"").hexdigest()})
            record.write_text(json.dumps(text))

        trials = [("install", install_changes * 2 // 3, fifo), ("install", install_changes - 1, cut_short),
                  ("install", install_changes // 2, planted), ("uninstall", uninstall_changes // 2, folder)]
        for kind, k, damage in trials:
            with self.subTest(kind=kind, change=k, damage=damage.__name__):
                if kind == "install":
                    self.killed_apply([self.setup], k, f"kill-install-{k}")
                else:
                    self.assertEqual(self.install(), ["ok", None])
                    self.killed_apply([str(self.folder / "Uninstall"), "--maintenance"], k, f"kill-uninstall-{k}")
                self.assertTrue(record.is_file(), "the killed run left no record")
                damage()
                installed, removed = self.install(), self.uninstall()
                self.assertIn(installed, (["ok", None], ["error", "installed"]))
                self.assertEqual(removed, ["ok", None])
                if damage is planted:
                    self.assertEqual(thesis.read_text(), "")
                    thesis.unlink()
                    thesis.parent.rmdir()
                kept = glob.glob(str(record) + ".kept-*")
                self.assertEqual(len(kept), 1, kept)
                for path in kept:
                    (os.rmdir if os.path.isdir(path) else os.unlink)(path)
                self.assertFalse(os.path.lexists(record))
                self.assertEqual(sorted(set(self.picture()) ^ set(reference)), [])
                self.assertEqual(self.picture(), reference)


def alive(pid):
    try:
        done, _ = os.waitpid(pid, os.WNOHANG)
        if done:
            return False
    except ChildProcessError:
        pass
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().split(") ")[-1][0] != "Z"
    except OSError:
        return False


def reap(pid):
    try:
        os.waitpid(pid, os.WNOHANG)
    except ChildProcessError:
        pass


if __name__ == "__main__":
    unittest.main()
