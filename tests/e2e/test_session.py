"""How the window presents itself to the desktop session it runs in
(ORVELIN_E2E_SESSION picks the session, see harness.py): the name under which
the shell finds its launcher, and window and web view geometry that is the
same table of facts in every session. Where the program is never told where
its window is on the screen (Wayland), positions count from the window's
visible frame; where GTK draws the title bar itself, there is an invisible
shadow margin around the window that must never be counted. Where the
session can log the program's Wayland requests, the table also holds the
frame GTK tells the compositor is the window."""

import os
import re
import time
import unittest
from pathlib import Path

from harness import (INPUT, MAXIMIZE, OUTPUT_SCALE, PROTOCOL_LOG, SCREEN_POSITIONS, AppTestCase,
                     html_page, needs)
from test_window_commands import DRIVER_JS, PageDriver

# What the window is asked about; every answer settles to {ok} or {err}.
SNAPSHOT_JS = """
const answers = {};
for (const key of ['inner_position', 'outer_position', 'inner_size', 'outer_size',
                   'cursor_position', 'is_maximized'])
  answers[key] = await call('plugin:window|' + key);
for (const key of ['webview_position', 'webview_size'])
  answers[key] = await call('plugin:webview|' + key);
answers.viewport = { width: innerWidth, height: innerHeight };
return answers;"""

# A session without input has no pointer at all, so nothing is known.
NO_POINTER = {"err": "runtime error: failed to get cursor position"}

# The frame GTK tells the compositor is the window (xdg_surface.set_window_geometry).
WINDOW_GEOMETRY = re.compile(r"xdg_surface@\d+\.set_window_geometry\((-?\d+), (-?\d+), (\d+), (\d+)\)")
APP_ID = re.compile(r'xdg_toplevel@\d+\.set_app_id\("([^"]*)"\)')


def launcher_entry() -> Path:
    path = os.environ.get("ORVELIN_DESKTOP_FILE")
    if not path:
        raise unittest.SkipTest("ORVELIN_DESKTOP_FILE is not set (ctest sets it to the build's launcher entry)")
    return Path(path)


def frame_margins(answers: dict) -> tuple[int, dict]:
    """How far the outer rectangle reaches beyond the inner one: above it (the
    chrome), and to its left, right and below (a window manager's border)."""
    def rect(position, size):
        x, y = answers[position]["ok"]["x"], answers[position]["ok"]["y"]
        width, height = answers[size]["ok"]["width"], answers[size]["ok"]["height"]
        return x, y, x + width, y + height
    left, top, right, bottom = rect("inner_position", "inner_size")
    outer_left, outer_top, outer_right, outer_bottom = rect("outer_position", "outer_size")
    return top - outer_top, {"left": left - outer_left, "right": outer_right - right,
                             "bottom": outer_bottom - bottom}


class SessionTestCase(AppTestCase):
    def launch_driven(self):
        # Where it can be logged, the client side of the protocol goes to
        # standard error: the app_id and the window geometry that GTK sends
        # the compositor.
        logged = self.display.can(PROTOCOL_LOG)
        env = {"WAYLAND_DEBUG": "client"} if logged else {}
        app, window, _ = self.launch_loaded(html_page(script=DRIVER_JS), env=env,
                                            show_stderr=not logged)
        return app, window, PageDriver(self)

    def end(self, app, window) -> None:
        app.close(window)
        if self.display.can(PROTOCOL_LOG):
            self.assertEqual(app.wait_exit(), 0)  # standard error holds the protocol
        else:
            self.assert_clean_exit(app)


class LauncherNameTest(SessionTestCase):
    def test_window_is_named_after_its_launcher_entry(self):
        entry = launcher_entry()
        name = entry.name.removesuffix(".desktop")
        self.assertRegex(entry.read_text(), rf"(?m)^StartupWMClass={re.escape(name)}$")
        app, window, _ = self.launch_driven()
        if self.display.can(PROTOCOL_LOG):
            self.assertEqual(APP_ID.findall(app.raw_stderr), [name], "the window's app_id")
        else:
            self.assertEqual(self.display.window_class(window), (name, name), "the window's class")
        self.end(app, window)


class GeometryTest(SessionTestCase):
    def test_geometry_counts_the_visible_window_only(self):
        app, window, page = self.launch_driven()

        def take(maximized: bool) -> dict:
            answers = page.run("""
const deadline = Date.now() + 10000;
while ((await call('plugin:window|is_maximized')).ok !== %s && Date.now() < deadline)
  await sleep(50);
await sleep(300);  // the page's viewport follows the last configure
%s""" % ("true" if maximized else "false", SNAPSHOT_JS))
            self.assertEqual(answers["is_maximized"], {"ok": maximized})
            if self.display.can(PROTOCOL_LOG):
                x, y, width, height = WINDOW_GEOMETRY.findall(app.raw_stderr)[-1]
                answers["frame sent"] = {"width": int(width) * self.output_scale,
                                         "height": int(height) * self.output_scale}
            return answers

        def snapshot(maximized: bool) -> dict:
            # On a busy machine GTK may still be sending frames after the
            # pause: the facts are those of the window once it has settled.
            deadline = time.monotonic() + 10
            while True:
                answers = take(maximized)
                if not self.display.can(PROTOCOL_LOG) \
                        or answers["outer_size"] == {"ok": answers["frame sent"]} \
                        or time.monotonic() > deadline:
                    return answers
                time.sleep(0.5)

        states = {"normal": snapshot(False)}
        if self.display.can(MAXIMIZE):
            page.call("plugin:window|internal_toggle_maximize")
            states["maximized"] = snapshot(True)
            page.call("plugin:window|internal_toggle_maximize")
            states["normal again"] = snapshot(False)

        for state, answers in states.items():
            above, margins = frame_margins(answers)
            # fact -> (what is, what must be)
            table = {
                "webview_position is the content area's corner":
                    (answers["webview_position"], {"ok": {"x": 0, "y": 0}}),
                "webview_size is inner_size":
                    (answers["webview_size"], answers["inner_size"]),
                "inner_size is the page's viewport in physical pixels":
                    (answers["inner_size"], {"ok": {key: value * self.output_scale
                                                    for key, value in answers["viewport"].items()}}),
                "the chrome above the page (title bar, menu bar) is outside it":
                    (above > 0, True),
                "the inner rectangle lies inside the outer one":
                    (min(margins.values()) >= 0, True),
            }
            if self.display.can(SCREEN_POSITIONS):
                table["the pointer is on the desktop"] = (set(answers["cursor_position"].get("ok", {})),
                                                          {"x", "y"})
            else:
                table.update({
                    "positions count from the visible frame":
                        (answers["outer_position"], {"ok": {"x": 0, "y": 0}}),
                    "inner and outer differ by the chrome above only (no shadow margin)":
                        (margins, {"left": 0, "right": 0, "bottom": 0}),
                })
            if self.display.can(PROTOCOL_LOG):
                table["outer_size is the frame GTK gives the compositor"] = \
                    (answers["outer_size"], {"ok": answers["frame sent"]})
            if not self.display.can(INPUT):
                table["no pointer is known to a client of a seat without devices"] = \
                    (answers["cursor_position"], NO_POINTER)
            for fact, (actual, expected) in table.items():
                with self.subTest(state=state, fact=fact):
                    self.assertEqual(actual, expected)
        if "maximized" in states:
            self.assertEqual(states["normal again"]["outer_size"], states["normal"]["outer_size"])
            self.assertNotEqual(states["maximized"]["outer_size"], states["normal"]["outer_size"])
        self.end(app, window)


@needs(OUTPUT_SCALE)
class ScaledGeometryTest(GeometryTest):
    """The same table on an output of scale 2: physical pixels are twice GTK's."""
    output_scale = 2


if __name__ == "__main__":
    unittest.main()
