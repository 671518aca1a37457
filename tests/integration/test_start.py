"""Starting the program: hidden in the tray, a second start, the start arguments, quitting."""

import subprocess
import time
import unittest

from Xlib import X, Xatom

from cases import MAIN_TITLE, DesktopCase
from harness import wait_until


class StartTest(DesktopCase):
    def test_background_start_shows_no_window_and_registers_the_tray_item(self):
        hydrel = self.start_hydrel("--background")
        item = self.tray_item(hydrel)
        self.assertEqual(self.watcher.items[0][0], item.name)
        self.assert_no_window_for(1.5)
        # A left click on the icon brings the main window.
        item.activate()
        self.wait_for_window(MAIN_TITLE, 5)
        self.assertTrue(hydrel.running())

    def test_second_start_ends_at_once_and_the_first_shows_its_main_window(self):
        first = self.start_hydrel("--background")
        self.tray_item(first)
        self.assertIsNone(self.desktop.mapped_window(MAIN_TITLE))

        # Even a second start that asks for the background shows the running instance.
        second = self.start_hydrel("--background", name="second")
        try:
            code = second.wait(5)
        except subprocess.TimeoutExpired:
            self.fail("the second start is still running after 5 s")
        elapsed = time.monotonic() - second.started
        self.assertEqual(code, 0)
        self.assertLess(elapsed, 1.0, f"the second start took {elapsed:.2f} s")

        self.wait_for_window(MAIN_TITLE, 5)
        self.assertTrue(first.running())
        self.assertEqual(self.watcher.registrations, 1, "the second start registered a tray item")

    def test_a_second_start_asks_for_the_focus_with_a_time_the_window_manager_accepts(self):
        # Play the part of a window manager that takes activation requests, and record them.
        x = self.desktop.x
        root = x.screen().root
        check = root.create_window(0, 0, 1, 1, 0, X.CopyFromParent)
        active_window = x.intern_atom("_NET_ACTIVE_WINDOW")
        for window in (root, check):
            window.change_property(x.intern_atom("_NET_SUPPORTING_WM_CHECK"), Xatom.WINDOW, 32, [check.id])
        root.change_property(x.intern_atom("_NET_SUPPORTED"), Xatom.ATOM, 32, [active_window])
        root.change_attributes(event_mask=X.SubstructureNotifyMask)
        x.sync()

        def activation_time():
            while x.pending_events():
                event = x.next_event()
                if event.type == X.ClientMessage and event.client_type == active_window:
                    return ("time", event.data[1][1])
            return None

        first = self.start_hydrel("--background")
        self.tray_item(first)
        # A start without a startup id has no launch time: the server's "now" stands in, never 0.
        for n, (startup_id, accepted) in enumerate([(None, lambda t: t != 0), ("launcher_TIME4242", lambda t: t == 4242)]):
            with self.subTest(startup_id=startup_id):
                second = self.start_hydrel(name=f"second{n}", env={"DESKTOP_STARTUP_ID": startup_id})
                self.assertEqual(second.wait(5), 0)
                _, time_sent = wait_until(activation_time, 5, what="the activation request")
                self.assertTrue(accepted(time_sent), f"the main window asked for the focus at time {time_sent}")

    def test_every_start_but_a_background_one_shows_the_main_window(self):
        for args in ([], ["--welcome"], ["--Background"], ["-background"], ["--background=1"]):
            with self.subTest(args=args):
                hydrel = self.start_hydrel(*args, name="hydrel" + "".join(args))
                item = self.tray_item(hydrel)
                self.wait_for_window(MAIN_TITLE, 10)
                item.menu().click("Quit Hydrel")
                self.assertEqual(hydrel.wait(10), 0)
                self.watcher.items.clear()

    def test_without_a_usable_runtime_folder_it_starts_and_hands_over_through_the_cache_folder(self):
        not_a_folder = self.desktop.root / "not-a-folder"
        not_a_folder.write_text("")
        cases = [("missing", {"XDG_RUNTIME_DIR": str(self.desktop.root / "gone")}, True),
                 ("a file", {"XDG_RUNTIME_DIR": str(not_a_folder)}, True),
                 ("unset", {"XDG_RUNTIME_DIR": None}, True),
                 # Nowhere to put the hand-off: Hydrel runs without it and says so.
                 ("no fallback either", {"XDG_RUNTIME_DIR": None, "XDG_CACHE_HOME": str(not_a_folder)}, False)]
        for n, (what, env, hands_over) in enumerate(cases):
            with self.subTest(runtime=what):
                hydrel = self.start_hydrel("--background", name=f"hydrel{n}", env=env)
                item = self.tray_item(hydrel)
                if hands_over:
                    second = self.start_hydrel(name=f"second{n}", env=env)
                    self.assertEqual(second.wait(5), 0)
                    self.wait_for_window(MAIN_TITLE, 5)
                    self.assertTrue((self.desktop.cache_home / "app.hydrel.desktop" / "socket").exists())
                else:
                    self.assertIn("no single-instance hand-off", hydrel.stderr())
                item.menu().click("Quit Hydrel")
                self.assertEqual(hydrel.wait(10), 0)
                self.watcher.items.clear()

    def test_in_a_wayland_session_the_windows_open_on_the_x_server(self):
        socket = "wayland-hydrel"
        self.track(self.desktop.start_program(
            ["weston", "--backend=headless-backend.so", f"--socket={socket}", "--idle-time=0", "--no-config"], "weston"))
        wait_until(lambda: (self.desktop.runtime_dir / socket).exists(), 10, what="the Wayland compositor")
        wayland = {"WAYLAND_DISPLAY": socket, "XDG_SESSION_TYPE": "wayland", "GDK_BACKEND": None}

        hydrel = self.start_hydrel(env=wayland)
        item = self.tray_item(hydrel)
        self.wait_for_window(MAIN_TITLE, 10)
        item.menu().click("Quit Hydrel")
        self.assertEqual(hydrel.wait(10), 0)

        # Without an X server nothing can be placed: a clear message names what is missing.
        lone = self.start_hydrel(name="no-x", env={**wayland, "DISPLAY": None})
        self.assertNotEqual(lone.wait(10), 0)
        self.assertIn("no X server", lone.stderr())

    def test_quit_from_the_tray_menu_ends_with_exit_code_0(self):
        hydrel = self.start_hydrel("--background")
        item = self.tray_item(hydrel)
        item.menu().click("Quit Hydrel")
        try:
            self.assertEqual(hydrel.wait(10), 0)
        except subprocess.TimeoutExpired:
            self.fail("Hydrel still runs 10 s after Quit")


if __name__ == "__main__":
    unittest.main()
