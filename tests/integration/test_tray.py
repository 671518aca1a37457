"""The tray as a StatusNotifierItem host sees it: tooltip, menu, and logging a glass from it."""

import unittest

from cases import REMINDER_TITLE, DesktopCase, today_key


class TrayTest(DesktopCase):
    def test_menu_entries_in_order(self):
        item = self.tray_item(self.start_hydrel("--background"))
        labels = [label for _id, label in item.menu().entries()]
        self.assertEqual(labels, ["Log a glass", "Open Hydrel", "Pause for 1 hour", None, "Quit Hydrel"])

    def test_log_a_glass_from_the_menu_counts_saves_and_confirms(self):
        item = self.tray_item(self.start_hydrel("--background"))
        self.assertIsNone(self.desktop.read_state(), "the start wrote the state file")

        item.menu().click("Log a glass")

        state = self.wait_for_state(lambda s: s.get("history", {}).get(today_key()) == 1, 5,
                                    what="today's count 1 in hydrel.json")
        self.assertEqual(list(state["history"]), [today_key()])
        self.wait_for_tooltip(item, "Hydrel · 1/8")
        # The island confirms the glass.
        self.wait_for_window(REMINDER_TITLE, 5)


if __name__ == "__main__":
    unittest.main()
