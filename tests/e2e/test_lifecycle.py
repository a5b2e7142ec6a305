"""How the program starts and ends: arguments, exit statuses, silence."""

import signal
import unittest

from harness import (APP_URL, INITIAL_SIZE, OTHER_PORT, WINDOW_TITLE, AppTestCase, PageServer,
                     html_page)


class LifecycleTest(AppTestCase):
    def test_every_normal_end_has_status_0_and_prints_nothing(self):
        # How the run ends -> what the test does
        endings = {
            "window closed (WM_DELETE_WINDOW)": lambda app, window: app.close(window),
            "terminated (SIGTERM)": lambda app, window: app.kill_signal(signal.SIGTERM),
            "interrupted (SIGINT)": lambda app, window: app.kill_signal(signal.SIGINT),
        }
        for name, end in endings.items():
            with self.subTest(ending=name):
                app, window, _ = self.launch_loaded(html_page())
                end(app, window)
                self.assert_clean_exit(app)

    def test_arguments_are_not_interpreted(self):
        other = self.enter(PageServer(OTHER_PORT))
        other.set_page("/", html_page())
        args = ["--help", "--version", other.url("/"), "-v", "--url=" + other.url("/x")]
        app, window, load = self.launch_loaded(html_page(), args=args)

        self.assertEqual(load["href"], APP_URL)
        self.assertEqual(app.title(window), WINDOW_TITLE)
        # The page's area: the menu bar above it is window chrome.
        self.assertEqual(tuple(load["inner"]), INITIAL_SIZE)
        self.assertEqual(other.requests, [], "an argument was taken as a URL")
        app.close(window)
        self.assert_clean_exit(app)


if __name__ == "__main__":
    unittest.main()
