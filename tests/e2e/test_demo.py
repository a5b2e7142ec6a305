"""The demo page (examples/demo), built on the page client (packages/api), in
the real program: it shows the application's name and version and the
window's size and monitor, follows resizes live, puts its own entry into the
menu bar and hears that entry's items and its context menu through channels.

The page reports what it shows: the test serves it with a report address on
its <html> element, and the page then POSTs its state on every change.

The demo must be built first (examples/demo/build.sh: node and npm)."""

import os
import time
from pathlib import Path

from harness import (HERE, INITIAL_SIZE, INPUT, PIXELS, RESIZE, X_DISPLAY, AppTestCase, needs,
                     run_tool, wait_until)

DEMO = HERE.parent.parent / "examples" / "demo"
DIST = DEMO / "dist"
API = HERE.parent.parent / "packages" / "api"
CONTENT_TYPES = {".html": "text/html; charset=utf-8", ".js": "text/javascript; charset=utf-8",
                 ".css": "text/css; charset=utf-8", ".map": "application/json"}

DEMO_MENU_TITLES = ["Orvelin", "File", "Edit", "View", "Demo", "Window", "Help"]


def newest_source_change() -> float:
    sources = [DEMO / "src", DEMO / "public", API / "src"]
    return max(path.stat().st_mtime for root in sources for path in root.rglob("*") if path.is_file())


def size_text(width: int, height: int) -> str:
    return f"{width} \u00d7 {height}"


class DemoPageTest(AppTestCase):
    window_manager = True

    def setUp(self):
        super().setUp()
        bundle = DIST / "demo.js"
        if not bundle.exists():
            self.fail(f"the demo page is not built: run {DEMO / 'build.sh'} first")
        if bundle.stat().st_mtime < newest_source_change():
            self.fail(f"the demo page is older than its sources: run {DEMO / 'build.sh'} again")
        for path in DIST.iterdir():
            body = path.read_bytes()
            if path.name == "index.html":
                marked = body.replace(b'<html lang="en">', b'<html lang="en" data-report-url="/report">')
                self.assertNotEqual(marked, body, "the demo's <html> element was not found")
                body = marked
                self.server.set_page("/", body, CONTENT_TYPES[".html"])
            self.server.set_page("/" + path.name, body,
                                 CONTENT_TYPES.get(path.suffix, "application/octet-stream"))

    def drain_reports(self) -> None:
        """Drops the states reported so far, so that a wait sees only what follows."""
        while self.server.reports():
            self.server.wait_report(timeout=1)

    def wait_ready(self) -> dict:
        """The page's state once it is set up and has drawn itself (its /loaded request
        follows two animation frames)."""
        state = self.wait_state(lambda s: s["ready"], "the demo's ready report")
        try:
            self.server.wait_request("/loaded", timeout=20)
        except TimeoutError:
            self.fail("the demo page never drew a frame after it was set up")
        return state

    @staticmethod
    def visible_windows(app) -> set:
        """The program's mapped X windows, pop-up menus included (which no
        other session lists)."""
        out = run_tool(["xdotool", "search", "--onlyvisible", "--class", "Orvelin"],
                       env=app.display.env())
        return set(out.stdout.split())

    def wait_state(self, condition, what: str, timeout: float = 20.0) -> dict:
        """The first state the page reports that meets the condition."""
        return self.wait_report(lambda data: "demo" in data and condition(data["demo"]),
                                what=what, timeout=timeout)["demo"]

    def keep_screenshot(self, app, name: str) -> None:
        artifacts = os.environ.get("ORVELIN_E2E_ARTIFACTS")
        if artifacts and self.display.can(PIXELS):
            app.screenshot(Path(artifacts) / name)

    def press(self, *keys: str) -> None:
        """Real key presses to whatever has the keyboard, a popup menu included."""
        self.display.press(*keys)

    @needs(RESIZE)
    def test_shows_the_application_and_follows_the_window(self):
        app = self.launch()
        window = app.wait_window(self.window_timeout)
        state = self.wait_ready()

        self.assertTrue(state["bridge"])
        self.assertEqual((state["name"], state["version"]), ("Orvelin", "0.34.24"))
        self.assertEqual(tuple(state["viewport"]), INITIAL_SIZE)
        self.assertEqual(state["innerSize"], size_text(*INITIAL_SIZE))
        self.assertRegex(state["monitor"], r"^.+ · 1920 \u00d7 1080 at 1\u00d7$")
        # The one refused call is logged with the bridge's text, unchanged.
        self.assertIn("Refused as expected: Command plugin:window|set_title not allowed by ACL",
                      state["log"])
        self.keep_screenshot(app, "demo.png")

        # A resize by the window manager reaches the page as an event, and the
        # page shows the new size of its content area.
        self.drain_reports()
        app.resize(window, 1000, 700)
        state = self.wait_state(lambda s: s["viewport"][0] == 1000 and
                                s["innerSize"] == size_text(*s["viewport"]),
                                "the new size on the page")
        self.assertLess(state["viewport"][1], 700, "the menu bar stays above the page")
        self.assertTrue(any(line.startswith("Resized: 1000 \u00d7") for line in state["log"]),
                        state["log"])

        app.close(window)
        self.assert_clean_exit(app)

    @needs(INPUT, X_DISPLAY)
    def test_menu_bar_entry_and_context_menu_reach_the_page(self):
        app = self.launch()
        window = app.wait_window(self.window_timeout)
        state = self.wait_ready()
        self.assertEqual(state["menu"], {"installed": True, "titles": DEMO_MENU_TITLES, "error": None})
        self.assertFalse(state["compact"])

        # The check item's accelerator chooses it: the native side flips it and
        # sends its id on the item's channel; the page reads the new state.
        for checked in (True, False):
            with self.subTest(checked=checked):
                self.drain_reports()
                app.key(window, "ctrl+shift+d")
                state = self.wait_state(lambda s: s["compact"] is checked,
                                        f"compact layout {'on' if checked else 'off'}")
                word = "checked" if checked else "unchecked"
                self.assertEqual(state["log"][-1], f"Menu: Compact layout: {word}")

        # A right click opens the page's context menu; choosing its first item
        # with the keyboard runs that item's action in the page. The button is
        # held until the menu is up, as a person's click often is (and any click
        # on a busy machine): the menu answers the press, and the release that
        # follows must not close it.
        self.drain_reports()
        shown_before = self.visible_windows(app)
        app.button_down(window, 400, 400, button=3)
        self.wait_state(lambda s: any(line.startswith("Context menu: at ") for line in s["log"]),
                        "the context menu request")
        # The popup grabs the keyboard once it is mapped: wait for its window.
        wait_until(lambda: self.visible_windows(app) - shown_before, 10, interval=0.1,
                   what="the context menu's window")
        app.button_up(3)
        time.sleep(0.3)
        self.assertTrue(self.visible_windows(app) - shown_before,
                        "the click's release closed the context menu")
        self.keep_screenshot(app, "demo-context-menu.png")
        self.press("Down", "Return")
        state = self.wait_state(lambda s: any(line.startswith("Pointer: ") for line in s["log"]),
                                "the context menu item's action")
        self.assertRegex(state["log"][-1], r"^Pointer: -?\d+, -?\d+ on the desktop$")

        app.close(window)
        self.assert_clean_exit(app)
