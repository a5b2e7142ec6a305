"""Every call settles: a busy page's working day on each carrier, in the real engine.

The page of working_day.py cycles through events, menus, images and rounds
of calls, reloading or navigating every second. Its random source gives ids
from a small range, so that two calls in flight draw the same callback id
within seconds (a real page needs millions of calls for that): each call
must still settle with its own answer, and no call may wait for ever.

ORVELIN_STRESS_SECONDS sets how long each carrier runs (default 12: on the
program before ids were kept apart, every carrier lost a call within its
first cycle; bench/soak runs the same page for half an hour)."""

import os
import time
import unittest

from harness import App, AppTestCase, scheme_first_binary
from working_day import WorkingDayMonitor, working_day_page

SECONDS = float(os.environ.get("ORVELIN_STRESS_SECONDS", "12"))
# A call unsettled this long is lost: a round's calls settle within tens of
# milliseconds, and a whole cycle takes about a second.
LOST_AFTER = 8.0
# The page's callback ids come from 2^16 values instead of 2^32.
NARROW_IDS = 1 << 16
BLOCKING_CSP = "default-src 'self' 'unsafe-inline'"


class CallStressTest(AppTestCase):
    report_timeout = 60.0

    def run_day(self, binary=None, csp=None):
        self.server.set_page("/", working_day_page(cycle_seconds=1.0, narrow_ids=NARROW_IDS),
                             headers={"Content-Security-Policy": csp} if csp else None)
        with App(self.display, binary=binary) as app, WorkingDayMonitor(self.server) as monitor:
            app.wait_window(self.window_timeout)
            ends = time.monotonic() + SECONDS
            while time.monotonic() < ends:
                time.sleep(1.0)
                day = monitor.snapshot()
                lost = day.lost(LOST_AFTER)
                self.assertEqual(lost, [], f"calls that never settled, after {day.calls_made()} calls "
                                           f"in {day.cycles} cycles")
                self.assertTrue(app.running(), "the program ended")
                self.assertLess(time.monotonic() - day.last_cycle_at, LOST_AFTER + 5,
                                f"no cycle completed for a while; overdue: {day.overdue}")
            day = monitor.snapshot()
        self.assertGreaterEqual(day.cycles, max(3, int(SECONDS / 4)), "too few cycles completed")
        self.assertEqual(day.failed, 0, f"calls failed; the first: {day.first_failure}")
        self.assertEqual(day.delivered, day.emitted, "events emitted but never delivered")
        self.assertEqual(day.unsettled_at_cycle_end, 0, "the bridge counted unsettled calls in an idle page")
        print(f"\n{day.cycles} cycles, {day.calls} calls, {day.emitted} events", flush=True)
        return day

    def test_the_reply_carrier(self):
        self.run_day()

    def test_the_scheme_carrier(self):
        self.run_day(binary=scheme_first_binary())

    def test_the_message_transport(self):
        self.run_day(binary=scheme_first_binary(), csp=BLOCKING_CSP)


if __name__ == "__main__":
    unittest.main()
