"""The main window as a user and the window manager see it: title, size,
minimum size, position and icon."""

import re
import time
import unittest

from harness import (APP_URL, INITIAL_SIZE, MINIMUM_SIZE, WINDOW_TITLE, AppTestCase, _run,
                     html_page)



def window_icons(display, window) -> dict:
    """The window's _NET_WM_ICON entries as {(width, height): [ARGB pixels]}."""
    out = _run(["xprop", "-id", str(window), "-notype", "32c", "_NET_WM_ICON"],
               env=display.env(), timeout=20).stdout
    numbers = [int(n) for n in re.findall(r"\d+", out.partition("=")[2])]
    icons, index = {}, 0
    while index + 2 <= len(numbers):
        width, height = numbers[index], numbers[index + 1]
        count = width * height
        icons[(width, height)] = numbers[index + 2:index + 2 + count]
        index += 2 + count
    return icons


class MainWindowTest(AppTestCase):
    window_manager = True

    def test_shows_one_window_titled_orvelin_with_the_page_and_ends_cleanly(self):
        page = html_page(body="<h1>Hosted application</h1>",
                         script="addEventListener('load', () => {"
                                " document.title = 'A title of the page';"
                                " report({ retitled: document.title }); });")
        app, window, load = self.launch_loaded(page)

        self.assertEqual(load["href"], APP_URL)
        self.assertEqual(self.wait_report("retitled")["retitled"], "A title of the page")
        self.assertEqual(app.visible_windows_of_process(), [window], "exactly one window")
        self.assertEqual(app.title(window), WINDOW_TITLE)
        # The document's title must not reach the window, not even a moment later.
        deadline = time.monotonic() + 1.0
        while time.monotonic() < deadline:
            self.assertEqual(app.title(window), WINDOW_TITLE)
            time.sleep(0.1)
        geometry = app.geometry(window)
        self.assertEqual((geometry.width, geometry.height), INITIAL_SIZE, "initial inner size")

        app.close(window)
        self.assert_clean_exit(app)

    def test_cannot_be_made_smaller_than_the_minimum_size(self):
        app, window, _ = self.launch_loaded(html_page())
        # (asked width, asked height) -> what the client area must become
        cases = [
            ((600, 400), MINIMUM_SIZE),
            ((1000, 700), (1000, 700)),
            ((850, 900), (900, 900)),
            ((1400, 500), (1400, 640)),
            ((1280, 820), (1280, 820)),
        ]
        for asked, expected in cases:
            with self.subTest(asked=asked):
                geometry = app.resize(window, *asked)
                self.assertGreaterEqual(geometry.width, MINIMUM_SIZE[0])
                self.assertGreaterEqual(geometry.height, MINIMUM_SIZE[1])
                self.assertEqual((geometry.width, geometry.height), expected)
        self.assertTrue(app.running())

    def test_has_the_default_window_icon(self):
        app, window, _ = self.launch_loaded(html_page())
        icons = window_icons(self.display, window)
        self.assertIn((32, 32), sorted(icons), "sizes of the window's icons")
        pixels = icons[(32, 32)]
        self.assertEqual(len(pixels), 32 * 32)

        def argb(column, row):
            value = pixels[row * 32 + column]
            return ((value >> 24) & 255, (value >> 16) & 255, (value >> 8) & 255, value & 255)

        white, orange_red = (255, 255, 255, 255), (255, 245, 57, 0)
        for (column, row), expected in {(0, 0): white, (31, 31): white, (2, 16): orange_red,
                                        (15, 15): white}.items():
            with self.subTest(pixel=(column, row)):
                self.assertEqual(argb(column, row), expected)
        self.assertTrue(all(value >> 24 == 255 for value in pixels), "every pixel is opaque")

class PlacementTest(AppTestCase):
    # Without a window manager nothing but the program places the window, so
    # its position is exactly the one the program asked for.
    window_manager = False

    def test_window_is_centred_on_the_screen(self):
        app, window, _ = self.launch_loaded(html_page())
        geometry = app.geometry(window)
        self.assertEqual((geometry.width, geometry.height), INITIAL_SIZE)
        # The screen is the whole work area here: no panels, no window manager.
        expected = ((self.display.width - INITIAL_SIZE[0]) // 2,
                    (self.display.height - INITIAL_SIZE[1]) // 2)
        self.assertEqual((geometry.x, geometry.y), expected)


if __name__ == "__main__":
    unittest.main()
