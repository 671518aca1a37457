"""The installer for real: installing into the private home, the installed program running, the
relaunched uninstaller copy removing it all, the close guard, the page's reach and the folder dialog."""

import glob
import http.server
import json
import os
import subprocess
import threading
import time
import unittest

import harness
import webdriver
from cases import DesktopCase
from harness import wait_until

SETUP_TITLE = "Hydrel Setup"

# Calls a command through the bridge and hands back ["ok", value] or ["error", text].
INVOKE = """
const done = arguments[arguments.length - 1];
window.__SHELL__.invoke(arguments[0], arguments[1]).then((v) => done(["ok", v]), (e) => done(["error", String(e)]));
"""

# Starts a command without waiting; its outcome lands in window.__outcome.
START = """
window.__outcome = null;
window.__SHELL__.invoke(arguments[0], arguments[1]).then((v) => { window.__outcome = ["ok", v]; },
                                                         (e) => { window.__outcome = ["error", String(e)]; });
return true;
"""

SHELL_OP = """
const done = arguments[arguments.length - 1];
const [group, name] = arguments[0].split(".");
const call = group === "listen" ? window.__SHELL__.listen("x", () => {}) : window.__SHELL__[group][name]();
call.then(() => done("allowed"), (e) => done(String(e)));
"""


def options(**changes):
    record = {"startup": True, "shortcut": True, "delay": 30, "goal": 6, "language": "en", "erase": False}
    record.update(changes)
    return {"options": record}


def installed_files(desktop):
    """Every file where an installation puts something: its folder, the menu, the desktop, the
    autostart entries and the state file's folder."""
    found = []
    for top in (desktop.data_home / "Programs", desktop.data_home / "applications", desktop.home / "Desktop",
                desktop.config_home / "autostart", desktop.state_path.parent):
        for root, _dirs, files in os.walk(top):
            found += [os.path.join(root, f) for f in files]
    return sorted(found)


def hive(desktop):
    path = desktop.hkcu / "HKCU.json"
    return path.read_text() if path.exists() else ""


def process_of(program):
    """The pid of the process running `program`."""
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                if os.readlink(f"/proc/{entry}/exe") == program:
                    return int(entry)
            except OSError:
                continue
    raise LookupError(f"no process runs {program}")


def exit_code(pid, timeout):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        done, status = os.waitpid(pid, os.WNOHANG)
        if done:
            return os.waitstatus_to_exitcode(status)
        time.sleep(0.05)
    raise TimeoutError(f"process {pid} still runs after {timeout} s")


class SetupCase(DesktopCase):
    def setUp(self):
        super().setUp()
        self.setup = harness.setup_binary()
        self.folder = self.desktop.data_home / "Programs" / "Hydrel"

    def driven_installer(self, *args):
        driver = webdriver.Driver(self.desktop)
        self.track(driver.proc)
        session = driver.session(self.setup, args)
        self.addCleanup(session.close)
        session.wait_for("return !!window.__SHELL__ && document.readyState === 'complete';", 20, "the installer's page")
        return session

    def invoke(self, session, command, args=None):
        return session.execute_async(INVOKE, command, args or {})

    def _attach(self, driver):
        try:
            session = driver.attach()
        except (webdriver.WebDriverError, OSError):
            return None
        self.addCleanup(session.close)
        session.wait_for("return !!window.__SHELL__ && document.readyState === 'complete';", 20, "the copy's page")
        return session


class InstallAndUninstallTest(SetupCase):
    def test_install_run_refuse_while_running_then_remove_through_the_relaunched_copy(self):
        before = installed_files(self.desktop)
        installer = self.driven_installer()
        self.assertEqual(self.invoke(installer, "apply", options()), ["ok", None])
        for name in ("Hydrel", "Uninstall", "Hydrel.png"):
            self.assertTrue((self.folder / name).is_file(), name)
        self.assertTrue((self.desktop.data_home / "applications" / "Hydrel.desktop").is_file())
        self.assertTrue((self.desktop.home / "Desktop" / "Hydrel.desktop").is_file())
        self.assertTrue((self.desktop.config_home / "autostart" / "Hydrel.desktop").is_file())
        self.assertEqual(self.desktop.read_state()["settings"], {"goal": 6, "intervalMin": 30, "language": "en"})

        # The installed program starts and runs.
        self.assertEqual(self.invoke(installer, "launch"), ["ok", None])
        self.wait_for_window("Hydrel", 20)
        item = self.tray_item_of_any()
        installer.close()
        installed = installed_files(self.desktop)

        # The installed uninstaller hands over to a temporary copy and ends with 0.
        inspector = f"127.0.0.1:{webdriver.free_port()}"
        first = self.track(self.desktop.start_program([str(self.folder / "Uninstall"), "--uninstall"], "uninstall",
                                                      {"WEBKIT_INSPECTOR_SERVER": inspector}))
        self.assertEqual(first.wait(15), 0)
        copies = glob.glob(str(self.desktop.tmp / "Hydrel-remove-*"))
        self.assertEqual(len(copies), 1, copies)
        self.wait_for_window(SETUP_TITLE, 20)
        driver = webdriver.Driver(self.desktop, target=inspector, name="webdriver-copy")
        self.track(driver.proc)
        copy = wait_until(lambda: self._attach(driver), 20, what="a session on the temporary copy")
        self.assertEqual(self.invoke(copy, "initial")[1]["remove"], True)

        # With the program running nothing is removed.
        self.assertEqual(self.invoke(copy, "apply", options(erase=True)), ["error", "running"])
        self.assertEqual(self.invoke(copy, "stage"), ["ok", 10])
        self.assertEqual(installed_files(self.desktop), installed)

        item.menu().click("Quit Hydrel")
        wait_until(lambda: not self.desktop.mapped_window("Hydrel"), 10, what="Hydrel to end")
        wait_until(lambda: not self.watcher.items, 10, what="Hydrel's tray item to go")
        self.assertEqual(self.invoke(copy, "apply", options(erase=True)), ["ok", None])
        self.assertEqual(self.invoke(copy, "stage"), ["ok", 92])
        # The copy was adopted by this test (a subreaper): its exit code is ours to collect.
        pid = process_of(copies[0])
        try:
            copy.execute("window.__SHELL__.window.close(); return true;")
        except webdriver.WebDriverError:
            pass  # the page may go before the answer
        self.assertEqual(exit_code(pid, 15), 0)
        self.assertEqual(glob.glob(str(self.desktop.tmp / "Hydrel-remove-*")), [])
        self.assertEqual(installed_files(self.desktop), before)
        self.assertNotIn("app.hydrel.desktop", hive(self.desktop))  # the uninstall key
        self.assertNotIn("Hydrel", hive(self.desktop))  # its values and the Run value

    def tray_item_of_any(self):
        """Hydrel's tray item once it shows its count; the installed program was not started by us."""
        import sni
        name, path = wait_until(lambda: self.watcher.items, 20, what="Hydrel's tray item")[0]
        item = sni.TrayItem(self.bus, name, path)
        self.wait_for_tooltip(item, "Hydrel · 0/6", 20)
        return item


class CloseGuardTest(SetupCase):
    def test_a_close_request_is_refused_while_apply_runs_and_closes_afterwards(self):
        installer = self.driven_installer()
        # Once the page has read the state file (its initial call at mount), the file becomes a
        # pipe: apply then waits in its read until the test writes into it.
        self.invoke(installer, "initial")
        time.sleep(0.5)
        state = self.desktop.state_path
        state.parent.mkdir(parents=True, exist_ok=True)
        os.mkfifo(state)
        installer.execute(START, "apply", options(startup=False, shortcut=False))
        wait_until(lambda: self.invoke(installer, "stage") == ["ok", 10], 10, what="apply to start")

        self.assertEqual(installer.execute_async(
            "const done = arguments[0]; window.__SHELL__.window.close().then(() => done('asked'), (e) => done(String(e)));"),
            "asked")
        self.close_from_window_manager()
        time.sleep(1)
        self.assertIsNotNone(self.desktop.mapped_window(SETUP_TITLE), "the window closed while apply ran")

        with open(state, "w") as pipe:
            pipe.write("{}")
        wait_until(lambda: installer.execute("return window.__outcome;"), 20, what="apply to end")
        self.assertEqual(installer.execute("return window.__outcome;"), ["ok", None])
        self.close_from_window_manager()
        wait_until(lambda: not self.desktop.mapped_window(SETUP_TITLE), 10, what="the window to close")

    def close_from_window_manager(self):
        """What a window manager sends for Alt+F4 or its close button: WM_DELETE_WINDOW."""
        from Xlib import X, protocol
        x = self.desktop.x
        protocols, delete = x.intern_atom("WM_PROTOCOLS"), x.intern_atom("WM_DELETE_WINDOW")
        for window in x.screen().root.query_tree().children:
            try:
                name = window.get_full_property(x.intern_atom("_NET_WM_NAME"), x.intern_atom("UTF8_STRING"))
            except Exception:
                continue
            if name and name.value.decode() == SETUP_TITLE:
                event = protocol.event.ClientMessage(window=window, client_type=protocols, data=(32, [delete, X.CurrentTime, 0, 0, 0]))
                window.send_event(event)
        x.flush()


class DeepStateFileTest(SetupCase):
    def test_a_state_file_nested_too_deep_shows_no_settings_and_installs_nothing(self):
        deep = "[" * 200000 + "]" * 200000
        state = self.desktop.state_path
        state.parent.mkdir(parents=True)
        state.write_text('{"settings":' + deep + "}")
        before = installed_files(self.desktop), hive(self.desktop)
        installer = self.driven_installer()
        self.assertIsNone(self.invoke(installer, "initial")[1]["settings"])
        self.assertEqual(self.invoke(installer, "apply", options()), ["error", "recursion limit exceeded"])
        self.assertEqual((installed_files(self.desktop), hive(self.desktop)), before)
        self.wait_for_window(SETUP_TITLE, 10)


class CountingServer(http.server.ThreadingHTTPServer):
    def __init__(self):
        super().__init__(("127.0.0.1", 0), CountingHandler)
        self.requests = []


class CountingHandler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        self.server.requests.append(self.path)
        self.send_response(200)
        self.send_header("Access-Control-Allow-Origin", "*")
        self.end_headers()
        self.wfile.write(b"x")

    def log_message(self, *args):
        pass


REACH_OUT = """
const base = arguments[0];
const done = arguments[arguments.length - 1];
const img = document.createElement("img");
img.src = base + "/image.png";
document.body.appendChild(img);
const script = document.createElement("script");
script.src = base + "/script.js";
document.head.appendChild(script);
const style = document.createElement("link");
style.rel = "stylesheet";
style.href = base + "/style.css";
document.head.appendChild(style);
fetch(base + "/fetch").then(() => done("fetched"), () => done("blocked"));
"""


class PageReachTest(SetupCase):
    def test_the_page_reaches_no_other_origin_and_may_only_drag_and_close(self):
        server = CountingServer()
        threading.Thread(target=server.serve_forever, daemon=True).start()
        self.addCleanup(server.shutdown)
        installer = self.driven_installer()
        base = f"http://127.0.0.1:{server.server_address[1]}"
        self.assertEqual(installer.execute_async(REACH_OUT, base), "blocked")
        time.sleep(1)
        self.assertEqual(server.requests, [])

        for op, permission in (("window.minimize", "core:window:allow-minimize"),
                               ("window.hide", "core:window:allow-hide"),
                               ("listen", "core:event:allow-listen")):
            self.assertIn(permission, installer.execute_async(SHELL_OP, op), op)
        self.assertEqual(self.invoke(installer, "stage"), ["ok", 0])
        self.assertIsNotNone(self.desktop.mapped_window(SETUP_TITLE))


class FolderDialogTest(SetupCase):
    def test_browse_shows_the_systems_folder_dialog_and_a_cancel_keeps_the_folder(self):
        installer = self.driven_installer()
        folder = self.invoke(installer, "initial")[1]["folder"]
        installer.execute(START, "browse", {})
        dialog = wait_until(self.dialog_window, 15, what="the folder dialog")
        # The event loop stays free while the dialog is open.
        self.assertEqual(self.invoke(installer, "stage"), ["ok", 0])
        self.assertIsNone(installer.execute("return window.__outcome;"))

        # Escape, typed for real, until the dialog has taken the keyboard and answers.
        from Xlib import X, XK
        from Xlib.ext import xtest
        x = self.desktop.x
        dialog.set_input_focus(X.RevertToParent, X.CurrentTime)
        escape = x.keysym_to_keycode(XK.XK_Escape)

        def cancelled():
            xtest.fake_input(x, X.KeyPress, escape)
            xtest.fake_input(x, X.KeyRelease, escape)
            x.sync()
            time.sleep(0.3)
            return installer.execute("return window.__outcome;")
        self.assertEqual(wait_until(cancelled, 15, what="the dialog to answer"), ["ok", None])
        self.assertEqual(self.invoke(installer, "initial")[1]["folder"], folder)

    def dialog_window(self):
        """The mapped top-level window that is not the installer's own."""
        from Xlib import X
        x = self.desktop.x
        name_atom, utf8 = x.intern_atom("_NET_WM_NAME"), x.intern_atom("UTF8_STRING")
        for window in x.screen().root.query_tree().children:
            try:
                name = window.get_full_property(name_atom, utf8)
                mapped = window.get_attributes().map_state == X.IsViewable
            except Exception:
                continue
            if mapped and name and name.value.decode() != SETUP_TITLE:
                return window
        return None


if __name__ == "__main__":
    unittest.main()
