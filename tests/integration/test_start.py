"""Starting the program: hidden in the tray, a second start, the start arguments, quitting."""

import subprocess
import time
import unittest

from cases import MAIN_TITLE, DesktopCase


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

    def test_every_start_but_a_background_one_shows_the_main_window(self):
        for args in ([], ["--welcome"], ["--Background"], ["-background"], ["--background=1"]):
            with self.subTest(args=args):
                hydrel = self.start_hydrel(*args, name="hydrel" + "".join(args))
                item = self.tray_item(hydrel)
                self.wait_for_window(MAIN_TITLE, 10)
                item.menu().click("Quit Hydrel")
                self.assertEqual(hydrel.wait(10), 0)
                self.watcher.items.clear()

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
