"""Reminders from a state file on disk: due inside the active hours, and outside them."""

import time
import unittest

from cases import REMINDER_TITLE, DesktopCase, local_now
from harness import wait_until

DEFAULT_INTERVAL = 45 * 60


class ReminderTest(DesktopCase):
    def due_state(self, start_hour, end_hour):
        return {"settings": {"startHour": start_hour, "endHour": end_hour}, "nextDue": int(time.time()) - 60}

    def test_due_reminder_drops_at_the_top_centre_and_reschedules(self):
        hour = local_now().hour
        # Two hours from the present one, so that the hour may turn during the test.
        state = self.due_state(hour, (hour + 2) % 24)
        self.desktop.write_state(state)
        started = time.time()
        self.start_hydrel("--background")

        x, y, width, _height = self.wait_for_window(REMINDER_TITLE, 10)
        shown = time.time()
        self.assertEqual((x, y, width), ((self.width - 400) // 2, 0, 400))

        # The open island takes the clicks; its transparent margin lets them through to what is
        # below, and with no compositor here the margin is not drawn either.
        def covers(rects, x, y):
            return any(rx <= x < rx + rw and ry <= y < ry + rh for rx, ry, rw, rh in rects or ())

        def island_only(input_shape):
            rects = self.desktop.window_shape(REMINDER_TITLE, input_shape)
            return covers(rects, 200, 100) and not covers(rects, 4, 100) and not covers(rects, 200, 170)

        wait_until(lambda: island_only(True), 10, what="an input shape around the open island")
        self.assertTrue(island_only(False))

        saved = self.wait_for_state(lambda s: s.get("nextDue") != state["nextDue"], 5, what="a new nextDue")
        self.assertGreaterEqual(saved["nextDue"], int(started) + DEFAULT_INTERVAL)
        self.assertLessEqual(saved["nextDue"], int(shown) + 1 + DEFAULT_INTERVAL)

    def test_due_reminder_outside_the_active_hours_waits_five_minutes(self):
        hour = local_now().hour
        state = self.due_state((hour + 2) % 24, (hour + 3) % 24)
        self.desktop.write_state(state)
        self.start_hydrel("--background")

        before = time.time()
        saved = self.wait_for_state(lambda s: s.get("nextDue") != state["nextDue"], 15, what="a new nextDue")
        after = time.time()
        # The pass ran between our last look at the old file and our first look at the new one.
        self.assertGreaterEqual(saved["nextDue"], int(before) + 300)
        self.assertLessEqual(saved["nextDue"], int(after) + 1 + 300)
        self.assertEqual(saved["settings"]["startHour"], state["settings"]["startHour"])
        self.assert_no_window_for(1)


if __name__ == "__main__":
    unittest.main()
