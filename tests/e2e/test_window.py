"""The main window as a user and the window manager see it: title, size,
minimum size, position and icon."""

import time
from typing import Optional

from harness import (APP_URL, GEOMETRY, INITIAL_SIZE, MINIMUM_SIZE, PIXELS, RESIZE,
                     SCREEN_POSITIONS, UNMANAGED, WINDOW_TITLE, X_DISPLAY, AppTestCase, html_page,
                     needs, wait_until)


class MainWindowTest(AppTestCase):
    window_manager = True

    @needs(GEOMETRY)
    def test_shows_one_window_titled_orvelin_with_the_page_and_ends_cleanly(self):
        page = html_page(body="<h1>Hosted application</h1>",
                         script="addEventListener('load', () => {"
                                " document.title = 'A title of the page';"
                                " report({ retitled: document.title,"
                                " inner: [innerWidth, innerHeight] }); });")
        app, window, load = self.launch_loaded(page)

        self.assertEqual(load["href"], APP_URL)
        retitled = self.wait_report("retitled")
        self.assertEqual(retitled["retitled"], "A title of the page")
        self.assertEqual(app.visible_windows_of_process(), [window], "exactly one window")
        self.assertEqual(app.title(window), WINDOW_TITLE)
        # The document's title must not reach the window, not even a moment later.
        deadline = time.monotonic() + 1.0
        while time.monotonic() < deadline:
            self.assertEqual(app.title(window), WINDOW_TITLE)
            time.sleep(0.1)
        # The initial size is the page's; the menu bar above it is chrome.
        self.assertEqual(tuple(retitled["inner"]), INITIAL_SIZE, "initial inner size")
        geometry = app.geometry(window)
        self.assertEqual(geometry.width, INITIAL_SIZE[0])
        self.assertGreater(geometry.height, INITIAL_SIZE[1], "client area with the menu bar")
        self.assertLess(geometry.height, INITIAL_SIZE[1] + 100, "client area with the menu bar")

        app.close(window)
        self.assert_clean_exit(app)

    @needs(PIXELS, RESIZE)
    def test_page_fills_the_content_area_and_follows_its_size(self):
        colour = (19, 165, 123)
        page = html_page(
            head="<style>html, body { margin: 0; height: 100%%; background: rgb%s; }</style>" % (colour,),
            script="addEventListener('load', () => requestAnimationFrame(() => "
                   "requestAnimationFrame(() => report({ painted: true }))));")
        app, window, _ = self.launch_loaded(page)
        self.wait_report("painted")

        def page_rows() -> tuple[int, int, list[bool]]:
            """Size of the client area, and for each row whether the page fills all of it."""
            width, height, pixels = app.window_pixels(window)
            full_row = bytes(colour) * width
            stride = width * 3
            return width, height, [pixels[y * stride:(y + 1) * stride] == full_row for y in range(height)]

        def filled(expected_client, expected_page) -> Optional[list[bool]]:
            width, height, rows = page_rows()
            # Only chrome such as a menu bar may sit above the page; it reaches the bottom edge.
            first = rows.index(True) if True in rows else height
            page = (width, height - first)
            ok = (rows[-1] and all(rows[first:]) and first <= height // 10
                  and (expected_client is None or (width, height) == expected_client)
                  and (expected_page is None or page == expected_page))
            return rows if ok else None

        # The window opens with the page at its initial size; a resize by the
        # window manager sets the client area, menu bar included.
        # (asked client size, expected client size, expected page size)
        cases = [(None, None, INITIAL_SIZE), ((1000, 700), (1000, 700), None)]
        # Drawing may trail the page's frame callbacks slightly: look again for a while.
        for asked, client, page_size in cases:
            with self.subTest(asked=asked):
                if asked:
                    app.resize(window, *asked)
                try:
                    wait_until(lambda: filled(client, page_size), 10, interval=0.2,
                               what="the page to fill the window")
                except TimeoutError:
                    width, height, rows = page_rows()
                    self.fail(f"the page does not fill the {width}x{height} content area: "
                              f"{rows.count(True)} of its rows show the page, "
                              f"the last one {'does' if rows and rows[-1] else 'does not'}")

    @needs(RESIZE)
    def test_cannot_be_made_smaller_than_the_minimum_size(self):
        app, window, _ = self.launch_loaded(html_page(
            script="addEventListener('load', () => report({ inner: [innerWidth, innerHeight] }));"))
        # The minimum is the page's; the menu bar above it adds to the client area.
        inner = self.wait_report("inner")["inner"]
        self.assertEqual(tuple(inner), INITIAL_SIZE)
        chrome = app.geometry(window).height - INITIAL_SIZE[1]
        self.assertGreaterEqual(chrome, 0)
        minimum = (MINIMUM_SIZE[0], MINIMUM_SIZE[1] + chrome)
        # (asked width, asked height) -> what the client area must become
        cases = [
            ((600, 400), minimum),
            ((1000, 700), (1000, 700)),
            ((850, 900), (900, 900)),
            ((1400, 500), (1400, minimum[1])),
            ((1280, 820), (1280, 820)),
        ]
        for asked, expected in cases:
            with self.subTest(asked=asked):
                geometry = app.resize(window, *asked)
                self.assertGreaterEqual(geometry.width, minimum[0])
                self.assertGreaterEqual(geometry.height, minimum[1])
                self.assertEqual((geometry.width, geometry.height), expected)
        self.assertTrue(app.running())

    # Only an X window carries an icon of its own: a Wayland desktop shows the
    # launcher entry's icon, found by the app_id (test_session checks that name).
    @needs(X_DISPLAY)
    def test_has_the_default_window_icon(self):
        app, window, _ = self.launch_loaded(html_page())
        icons = self.display.window_icons(window)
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

# Only a program that places its window itself, on a display without a
# window manager: elsewhere the desktop puts the window where it likes.
@needs(UNMANAGED, SCREEN_POSITIONS)
class PlacementTest(AppTestCase):
    # Without a window manager nothing but the program places the window, so
    # its position is exactly the one the program asked for.
    window_manager = False

    def test_window_is_centred_on_the_screen(self):
        app, window, _ = self.launch_loaded(html_page(
            script="addEventListener('load', () => report({ inner: [innerWidth, innerHeight] }));"))
        self.assertEqual(tuple(self.wait_report("inner")["inner"]), INITIAL_SIZE)
        geometry = app.geometry(window)
        # The client area holds the menu bar above the page.
        self.assertEqual(geometry.width, INITIAL_SIZE[0])
        self.assertGreaterEqual(geometry.height, INITIAL_SIZE[1])
        # The screen is the whole work area here: no panels, no window manager.
        expected = ((self.display.width - geometry.width) // 2,
                    (self.display.height - geometry.height) // 2)
        self.assertEqual((geometry.x, geometry.y), expected)
