"""Events between the page and the native side in the real program: window
events reaching page listeners by target, files dragged in from another
program, close requests that a page listener holds open, the ends by signal,
a scale change, and emit / emit_to between the page's own listeners."""

import json
import os
import shutil
import signal
import socket
import struct
import subprocess
import tempfile
import threading
import time
import unittest
from pathlib import Path
from typing import Optional

from harness import (HERE, INPUT, LIVE_SETTINGS, RESIZE, SCREEN_POSITIONS, AppTestCase, html_page,
                     needs, run_tool, wait_until)

# Helpers every page below starts with. listen(event, target, tag) registers a
# page listener whose deliveries are reported as {delivered: tag, e: event};
# the ids it got are kept in `ids` by tag. call(cmd, payload) settles to
# {ok: value} or {err: value}.
EVENTS_JS = r"""
const I = window.__BRIDGE_INTERNALS__;
const ids = {};
function call(cmd, payload) {
  return I.invoke(cmd, payload).then(value => ({ ok: value }), error => ({ err: error }));
}
async function listen(event, target, tag) {
  const handler = I.transformCallback(e => report({ delivered: tag, e }));
  ids[tag] = await I.invoke('plugin:event|listen', { event, target, handler });
  return ids[tag];
}
async function listenAll(listeners) {
  for (const [event, target, tag] of listeners) await listen(event, target, tag);
  report({ listening: ids });
}
"""

WINDOW_MAIN = {"kind": "Window", "label": "main"}
WEBVIEW_WINDOW_MAIN = {"kind": "WebviewWindow", "label": "main"}
WEBVIEW_MAIN = {"kind": "Webview", "label": "main"}
ANY_LABEL_MAIN = {"kind": "AnyLabel", "label": "main"}
ANY = {"kind": "Any"}
APP = {"kind": "App"}

DRAG_EVENTS = ["bridge://drag-enter", "bridge://drag-over", "bridge://drag-drop",
               "bridge://drag-leave"]


def listening_page(listeners: list, script: str = "", body: str = "") -> str:
    """A page that registers ``listeners`` ([event, target, tag]) at load and
    then reports {listening: ids}."""
    return html_page(body=body, script=EVENTS_JS + script + """
addEventListener('load', () => listenAll(%s));""" % json.dumps(listeners))


def delivered(tag: str):
    return lambda data: data.get("delivered") == tag


def drag_source_binary() -> Optional[str]:
    """The drag-source program: ORVELIN_DRAG_SOURCE, or built here from the
    GTK back end's drag_source.c (None when no compiler or GTK is at hand)."""
    binary = os.environ.get("ORVELIN_DRAG_SOURCE")
    if binary:
        return binary
    source = HERE / "gtk_backend" / "drag_source.c"
    if not source.exists() or not shutil.which("cc") or not shutil.which("pkg-config"):
        return None
    flags = run_tool(["pkg-config", "--cflags", "--libs", "gtk+-3.0"], timeout=30)
    if flags.returncode != 0:
        return None
    out_dir = Path(tempfile.gettempdir()) / f"orvelin-e2e-tools-{os.getuid()}"
    out_dir.mkdir(mode=0o700, exist_ok=True)
    target = out_dir / "drag_source"
    if not target.exists() or target.stat().st_mtime < source.stat().st_mtime:
        temporary = out_dir / f"drag_source.{os.getpid()}"
        built = run_tool(["cc", "-O2", "-o", str(temporary), str(source), *flags.stdout.split()],
                         timeout=120)
        if built.returncode != 0:
            return None
        os.replace(temporary, target)
    return str(target)


class DragSourceMixin:
    """Drives real drags from the drag-source program, which covers the
    screen's top-left 200x200 pixels."""

    def drag_files(self) -> list:
        directory = self.enter(tempfile.TemporaryDirectory(prefix="orvelin-drop-"))
        files = []
        for name in ("first file.txt", "zweite Datei ü.txt"):
            path = os.path.join(directory, name)
            Path(path).write_text("x")
            files.append(path)
        return files

    def start_drag_source(self, binary: str, files: list,
                          env: Optional[dict] = None) -> subprocess.Popen:
        source = subprocess.Popen([binary, *files], env=env or self.display.env(),
                                  stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)

        def stop_source():
            source.kill()
            source.wait(10)
            source.stdout.close()
        self.addCleanup(stop_source)
        ready = wait_until(lambda: source.stdout.readline().strip() == "ready", 30,
                           what="the drag source's window")
        self.assertTrue(ready)
        return source

    def drag(self, points, release=True):
        """Presses on the source, moves through ``points`` (screen pixels)
        and releases there unless told not to."""
        session = self.display
        session.move_pointer(100, 100)
        session.mouse_button(1, True)
        for px, py in points:
            session.move_pointer(px, py)
            time.sleep(0.15)
        if release:
            session.mouse_button(1, False)
        # A drag released outside any target slides back before the next can start.
        time.sleep(1.5)


class WindowEventsTest(DragSourceMixin, AppTestCase):
    """Window events reach the listeners that name the window; drag events
    reach everything labelled "main"; files dragged in never reach the page's
    own drag-and-drop."""

    def menu_bar_height(self, app, window, load) -> int:
        # The menu bar is window chrome above the web view: the client area
        # is taller than the page by its height.
        return app.geometry(window).height - load["inner"][1]

    def assert_event(self, report: dict, name: str, payload, listener_id: int):
        self.assertEqual(report["e"], {"event": name, "payload": payload, "id": listener_id})

    @needs(INPUT, RESIZE)
    def test_resize_focus_and_blur_reach_window_listeners_only(self):
        listeners = [
            ["bridge://resize", WINDOW_MAIN, "resize-window"],
            ["bridge://resize", WEBVIEW_MAIN, "resize-webview"],
            ["bridge://resize", ANY_LABEL_MAIN, "resize-any-label"],
            ["bridge://focus", WINDOW_MAIN, "focus"],
            ["bridge://blur", WEBVIEW_WINDOW_MAIN, "blur"],
        ]
        app, window, load = self.launch_loaded(listening_page(listeners))
        ids = self.wait_report("listening")["listening"]
        bar = self.menu_bar_height(app, window, load)

        app.resize(window, 1000, 700 + bar)
        resized = self.wait_report(lambda d: delivered("resize-window")(d)
                                   and d["e"]["payload"] == {"width": 1000, "height": 700},
                                   what="the resize event at 1000x700")
        self.assert_event(resized, "bridge://resize", {"width": 1000, "height": 700},
                          ids["resize-window"])

        # Focus moves away (the window is minimised) and back. It is made sure
        # of first, and what that reported is dropped.
        app.activate(window)
        time.sleep(0.5)
        focus_tags = ("focus", "blur")
        while any(r.get("delivered") in focus_tags for r in self.server.reports()):
            self.wait_report(lambda d: d.get("delivered") in focus_tags)
        app.send_away(window)
        self.assert_event(self.wait_report(delivered("blur"), what="the blur event"),
                          "bridge://blur", None, ids["blur"])
        app.activate(window)
        self.assert_event(self.wait_report(delivered("focus"), what="the focus event"),
                          "bridge://focus", None, ids["focus"])

        # The same delivery script would have carried them with the window's listener.
        time.sleep(0.5)
        stray = [r for r in self.server.reports()
                 if r.get("delivered") in ("resize-webview", "resize-any-label")]
        self.assertEqual(stray, [], "a window event reached a listener not on the window")
        app.close(window)
        self.assert_clean_exit(app)

    # The drag source puts its window at the screen's corner, and the drag
    # starts there: only where the program places its windows itself.
    @needs(INPUT, SCREEN_POSITIONS)
    def test_files_dragged_in_reach_webview_listeners_not_the_page(self):
        source_binary = drag_source_binary()
        if not source_binary:
            self.skipTest("no drag-source program (ORVELIN_DRAG_SOURCE) and none could be built")
        files = self.drag_files()

        listeners = [[name, WEBVIEW_MAIN, name.rpartition("/")[2]] for name in DRAG_EVENTS]
        listeners += [["bridge://resize", WEBVIEW_MAIN, "resize-webview"],
                      ["bridge://drag-drop", APP, "drop-app"],
                      ["bridge://drag-drop", {"kind": "Webview", "label": "other"}, "drop-other"]]
        # The page's own drag-and-drop must see none of it.
        page_drag = """
for (const type of ['dragenter', 'dragover', 'drop', 'dragleave'])
  document.addEventListener(type, e => report({ pageDrag: type }));"""
        app, window, load = self.launch_loaded(listening_page(listeners, page_drag,
                                                              body="<div style='height:100vh'></div>"))
        ids = self.wait_report("listening")["listening"]
        bar = self.menu_bar_height(app, window, load)
        g = app.geometry(window)

        source = self.start_drag_source(source_binary, files)
        drag = self.drag

        inside = [(120, 120), (150, 150), (g.x + 200, g.y + 200), (g.x + 300, g.y + 250),
                  (g.x + 310, g.y + 260)]
        # In, then back out over the source and released there.
        drag(inside + [(100, 100), (90, 90)])
        enter = self.wait_report(delivered("drag-enter"), what="drag-enter")
        self.assertEqual(enter["e"]["event"], "bridge://drag-enter")
        self.assertEqual(enter["e"]["id"], ids["drag-enter"])
        self.assertEqual(enter["e"]["payload"]["paths"], files)
        self.assertEqual(set(enter["e"]["payload"]["position"]), {"x", "y"})
        over = self.wait_report(delivered("drag-over"), what="drag-over")
        self.assertEqual(list(over["e"]["payload"]), ["position"], "drag-over carries no paths")
        self.assertEqual(self.wait_report(delivered("drag-leave"), what="drag-leave")["e"],
                         {"event": "bridge://drag-leave", "payload": None, "id": ids["drag-leave"]})

        # Dropped on the web view: its position is the web view's, below the menu bar.
        drag(inside)
        self.assertEqual(self.wait_report(delivered("drag-enter"))["e"]["payload"]["paths"], files)
        drop = self.wait_report(delivered("drag-drop"), what="drag-drop")
        self.assertEqual(drop["e"], {"event": "bridge://drag-drop", "id": ids["drag-drop"],
                                     "payload": {"paths": files,
                                                 "position": {"x": 310, "y": 260 - bar}}})

        time.sleep(1.0)
        leftovers = self.server.reports()
        self.assertEqual([r for r in leftovers if "pageDrag" in r], [],
                         "the page's own drag-and-drop saw the files")
        self.assertEqual([r for r in leftovers if r.get("delivered") in
                          ("drag-leave", "drop-app", "drop-other", "resize-webview")], [],
                         "a drop ends the drag without a leave; other targets hear nothing")
        source.kill()
        app.close(window)
        self.assert_clean_exit(app)


class CloseAndTerminationTest(AppTestCase):
    """Only a close-requested listener on the window "main" (as Window or
    WebviewWindow) holds the window open; signals end the program regardless."""

    def test_window_listener_keeps_the_window_open_until_a_signal_ends_it(self):
        cases = [
            ("Window main, then SIGTERM", WINDOW_MAIN, signal.SIGTERM),
            ("WebviewWindow main, then SIGINT", WEBVIEW_WINDOW_MAIN, signal.SIGINT),
        ]
        for name, target, ending in cases:
            with self.subTest(name):
                listeners = [["bridge://close-requested", target, "close"],
                             ["bridge://close-requested", ANY, "close-any"],
                             ["bridge://destroyed", ANY, "destroyed"]]
                app, window, _ = self.launch_loaded(listening_page(listeners))
                ids = self.wait_report("listening")["listening"]

                app.close(window)
                for tag in ("close", "close-any"):
                    report = self.wait_report(delivered(tag), what=f"close-requested for {tag}")
                    self.assertEqual(report["e"], {"event": "bridge://close-requested",
                                                   "payload": None, "id": ids[tag]})
                time.sleep(1.0)
                self.assertTrue(app.running(), "the close was not held open")
                self.assertIn(window, app.windows(), "the window went away")

                app.kill_signal(ending)
                self.assert_clean_exit(app)
                self.assertEqual([r for r in self.server.reports() if "delivered" in r], [],
                                 "termination raised window events")

    def test_listeners_not_on_the_window_do_not_hold_it_open(self):
        listeners = [["bridge://close-requested", target, tag] for target, tag in [
            (ANY, "any"), (APP, "app"), (WEBVIEW_MAIN, "webview"), (ANY_LABEL_MAIN, "any-label"),
            ({"kind": "Window", "label": "other"}, "other-window")]]
        app, window, _ = self.launch_loaded(listening_page(listeners))
        self.wait_report("listening")
        app.close(window)
        self.assert_clean_exit(app)


class EmitBetweenListenersTest(AppTestCase):
    """The page's emit and emit_to reach its own listeners as the target selects."""

    LISTENERS = {
        "any": ANY,
        "app": APP,
        "anyLabel": ANY_LABEL_MAIN,
        "window": WINDOW_MAIN,
        "webview": WEBVIEW_MAIN,
        "webviewWindow": WEBVIEW_WINDOW_MAIN,
        "otherWindow": {"kind": "Window", "label": "other"},
        "otherAnyLabel": {"kind": "AnyLabel", "label": "other"},
    }
    ALL = sorted(LISTENERS)
    # name -> (emit target or None for emit, payload member (absent: no member), reached tags)
    CASES = {
        "emit without payload": (None, {}, ALL),
        "emit_to Any": (ANY, {"payload": {"n": 1, "s": "it's \"quoted\""}}, ALL),
        "emit_to AnyLabel main": (ANY_LABEL_MAIN, {"payload": [1, 2]},
                                  ["any", "anyLabel", "webview", "webviewWindow", "window"]),
        "emit_to Window main": (WINDOW_MAIN, {"payload": "w"}, ["any", "anyLabel", "window"]),
        "emit_to Webview main": (WEBVIEW_MAIN, {"payload": None}, ["any", "anyLabel", "webview"]),
        "emit_to WebviewWindow main": (WEBVIEW_WINDOW_MAIN, {"payload": True},
                                       ["any", "anyLabel", "webviewWindow"]),
        "emit_to App": (APP, {"payload": 3.5}, ["any", "app"]),
        "emit_to Window other": ({"kind": "Window", "label": "other"}, {"payload": 0},
                                 ["any", "otherAnyLabel", "otherWindow"]),
        "emit_to Window Main (labels are exact)": ({"kind": "Window", "label": "Main"}, {}, ["any"]),
    }

    # Runs every case in turn. After each emit, a second emit to a listener of
    # its own is awaited: delivery scripts run in the order they were handed
    # over, so by then every delivery of the case has run.
    MATRIX_JS = r"""
async function runMatrix(listeners, cases) {
  let current = [];
  const ids = {};
  for (const [tag, target] of Object.entries(listeners)) {
    const handler = I.transformCallback(e => current.push({ tag, e: JSON.parse(JSON.stringify(e)) }));
    ids[tag] = await I.invoke('plugin:event|listen', { event: 'matrix', target, handler });
  }
  let synced = null;
  const sync = I.transformCallback(() => synced && synced());
  await I.invoke('plugin:event|listen', { event: 'matrix-sync', target: { kind: 'Any' }, handler: sync });
  async function emitCase(target, extra) {
    current = [];
    const args = Object.assign({ event: 'matrix' }, extra);
    const answer = target ? await call('plugin:event|emit_to', Object.assign({ target }, args))
                          : await call('plugin:event|emit', args);
    await new Promise(resolve => { synced = resolve; I.invoke('plugin:event|emit', { event: 'matrix-sync' }); });
    return { answer, got: current };
  }
  const results = {};
  for (const [name, target, extra] of cases) results[name] = await emitCase(target, extra);

  // After unregisterListener and unlisten, the Any listener hears nothing more.
  const EI = window.__BRIDGE_EVENT_INTERNALS__;
  EI.unregisterListener('matrix', ids.any);
  const unlisten = await call('plugin:event|unlisten', { event: 'matrix', eventId: ids.any });
  const afterUnlisten = await emitCase(null, {});
  // Ids and names the page never registered are nothing to remove.
  const misses = [];
  for (const [event, id] of [['matrix', 999999], ['never', 1], ['matrix', ids.any]]) {
    try { EI.unregisterListener(event, id); misses.push('ok'); } catch (e) { misses.push(String(e)); }
  }
  const refused = {
    spaceInName: await call('plugin:event|emit', { event: 'a b' }),
    dotInName: await call('plugin:event|listen', { event: 'x.y', target: { kind: 'Any' }, handler: 1 }),
    unknownKind: await call('plugin:event|emit_to', { event: 'e', target: { kind: 'Foo' } }),
    missingLabel: await call('plugin:event|emit_to', { event: 'e', target: { kind: 'Webview' } }),
    accentedName: await call('plugin:event|emit', { event: 'Épée-ñ_2:x/y' }),
    emptyName: await call('plugin:event|emit', { event: '' }),
  };
  return { ids, results, unlisten, afterUnlisten, misses, refused };
}
"""

    def test_emit_and_emit_to_follow_the_target_matrix(self):
        cases = [[name, target, extra] for name, (target, extra, _) in self.CASES.items()]
        page = html_page(script=EVENTS_JS + self.MATRIX_JS + """
addEventListener('load', async () => {
  try {
    report({ matrix: await runMatrix(%s, %s) });
  } catch (error) {
    report({ matrix: { error: String(error) } });
  }
});""" % (json.dumps(self.LISTENERS), json.dumps(cases)))
        app, window, _ = self.launch_loaded(page)
        matrix = self.wait_report("matrix", what="the emit matrix")["matrix"]
        self.assertNotIn("error", matrix)
        ids = matrix["ids"]
        self.assertEqual(len(set(ids.values())), len(ids), "listener ids are distinct")

        for name, (_, extra, reached) in self.CASES.items():
            with self.subTest(name):
                result = matrix["results"][name]
                self.assertEqual(result["answer"], {"ok": None})
                self.assertEqual(sorted(d["tag"] for d in result["got"]), sorted(reached))
                payload = extra.get("payload")
                for d in result["got"]:
                    self.assertEqual(d["e"], {"event": "matrix", "payload": payload,
                                              "id": ids[d["tag"]]})

        self.assertEqual(matrix["unlisten"], {"ok": None})
        self.assertEqual(sorted(d["tag"] for d in matrix["afterUnlisten"]["got"]),
                         [tag for tag in self.ALL if tag != "any"])
        self.assertEqual(matrix["misses"], ["ok", "ok", "ok"])

        invalid = "only alphanumeric, '-', '/', ':', '_' permitted for event names: "
        kinds = "expected one of `Any`, `AnyLabel`, `App`, `Window`, `Webview`, `WebviewWindow`"
        self.assertEqual(matrix["refused"], {
            "spaceInName": {"err": "invalid args `event` for command `emit`: " + invalid + '"a b"'},
            "dotInName": {"err": "invalid args `event` for command `listen`: " + invalid + '"x.y"'},
            "unknownKind": {"err": "invalid args `target` for command `emit_to`: unknown variant "
                                   "`Foo`, " + kinds},
            "missingLabel": {"err": "invalid args `target` for command `emit_to`: "
                                    "missing field `label`"},
            "accentedName": {"ok": None},
            "emptyName": {"ok": None},
        })
        app.close(window)
        self.assert_clean_exit(app)


# The scale comes from a settings daemon, and the drag source is placed as above.
@unittest.skipUnless(shutil.which("xsettingsd"), "xsettingsd is not installed")
@needs(INPUT, SCREEN_POSITIONS, LIVE_SETTINGS)
class DragAtScaleTwoTest(DragSourceMixin, AppTestCase):
    """On a display at scale 2 a drag's positions are the pointer's in
    physical pixels from the web view's top-left corner, the unit of every
    other position a page is given, not GTK's logical pixels (half of it)."""

    def test_drag_positions_are_physical_pixels_of_the_web_view(self):
        source_binary = drag_source_binary()
        if not source_binary:
            self.skipTest("no drag-source program (ORVELIN_DRAG_SOURCE) and none could be built")
        self.start_xsettings("Gdk/WindowScalingFactor 2\n")
        files = self.drag_files()
        listeners = [[name, WEBVIEW_MAIN, name.rpartition("/")[2]] for name in DRAG_EVENTS]
        # At the drop the page also reports where its web view is on the screen.
        at_drop = """
addEventListener('load', () => I.invoke('plugin:event|listen', {
  event: 'bridge://drag-drop', target: { kind: 'Webview', label: 'main' },
  handler: I.transformCallback(async () => report({
    dropScale: (await call('plugin:window|scale_factor')).ok,
    dropInner: (await call('plugin:window|inner_position')).ok })) }));"""
        app, window, load = self.launch_loaded(listening_page(listeners, at_drop,
                                                              body="<div style='height:100vh'></div>"))
        self.wait_report("listening")
        g = app.wait_geometry_settled(window)
        # The web view fills the client area below the menu bar; the page's
        # viewport is in logical pixels.
        left, top = g.x, g.y + g.height - load["inner"][1] * 2
        # Offsets even, so that GTK's logical positions lose nothing.
        path = [(400, 300), (500, 350), (610, 420)]
        screen = [(left + dx, top + dy) for dx, dy in path]
        for x, y in screen:
            self.assertTrue(200 <= x < 1920 and 200 <= y < 1080, f"({x}, {y}) is off the screen "
                            f"or on the drag source (web view at {left}, {top})")

        # The source stays at scale 1, so that it covers only the top-left 200x200 pixels.
        source = self.start_drag_source(source_binary, files, env={**self.display.env(),
                                                                   "GDK_SCALE": "1"})
        self.drag([(120, 120), (150, 150)] + screen)

        drop = self.wait_report(delivered("drag-drop"), what="drag-drop")
        placed = self.wait_report("dropInner", what="the web view's position at the drop")
        self.assertEqual(placed["dropScale"], 2)
        # The toolkit keeps window positions in logical pixels, so what the
        # program says of the web view's corner is the true one (from the X
        # server) to within the scale.
        inner = placed["dropInner"]
        self.assertLess(max(abs(inner["x"] - left), abs(inner["y"] - top)), 2,
                        f"the web view is at {inner}, not near ({left}, {top})")
        expected = [{"x": dx, "y": dy} for dx, dy in path]
        self.assertEqual(drop["e"]["payload"], {"paths": files, "position": expected[-1]})
        enter = self.wait_report(delivered("drag-enter"), what="drag-enter")
        self.assertEqual(enter["e"]["payload"], {"paths": files, "position": expected[0]})
        overs = []
        while any(r.get("delivered") == "drag-over" for r in self.server.reports()):
            overs.append(self.wait_report(delivered("drag-over"))["e"]["payload"]["position"])
        self.assertTrue(overs, "no drag-over")
        self.assertLessEqual({(p["x"], p["y"]) for p in overs}, {(p["x"], p["y"]) for p in expected},
                             "a drag-over position is not one the pointer passed")
        source.kill()
        app.kill_signal(signal.SIGTERM)
        self.assert_clean_exit(app)


# A settings daemon changes them; elsewhere the theme comes from the desktop
# portal (PortalThemeTest below).
@unittest.skipUnless(shutil.which("xsettingsd"), "xsettingsd is not installed")
@needs(LIVE_SETTINGS)
class ScaleAndThemeTest(AppTestCase):
    """A settings daemon on the display changes the scale factor and the theme
    while the program runs."""

    def test_scale_change_and_theme_change_reach_the_page(self):
        config, settings = self.start_xsettings('Gdk/WindowScalingFactor 1\nNet/ThemeName "Adwaita"\n')

        listeners = [["bridge://scale-change", WINDOW_MAIN, "scale"],
                     ["bridge://scale-change", WEBVIEW_MAIN, "scale-webview"],
                     ["bridge://theme-changed", WINDOW_MAIN, "theme"]]
        app, window, _ = self.launch_loaded(listening_page(listeners))
        ids = self.wait_report("listening")["listening"]

        config.write_text('Gdk/WindowScalingFactor 2\nNet/ThemeName "Adwaita-dark"\n')
        settings.send_signal(signal.SIGHUP)
        scale = self.wait_report(delivered("scale"), what="bridge://scale-change")["e"]
        self.assertEqual((scale["event"], scale["id"]), ("bridge://scale-change", ids["scale"]))
        self.assertEqual(set(scale["payload"]), {"scaleFactor", "size"})
        self.assertEqual(scale["payload"]["scaleFactor"], 2)
        size = scale["payload"]["size"]
        self.assertEqual(set(size), {"width", "height"})
        # Twice a logical size that is at least the minimum (the window
        # manager may have shrunk the window to fit the screen).
        self.assertEqual((size["width"] % 2, size["height"] % 2), (0, 0))
        self.assertGreaterEqual(size["width"], 1800)
        self.assertGreaterEqual(size["height"], 1280)

        theme = self.wait_report(delivered("theme"), what="bridge://theme-changed")["e"]
        self.assertEqual(theme, {"event": "bridge://theme-changed", "payload": "dark",
                                 "id": ids["theme"]})
        time.sleep(0.5)
        self.assertEqual([r for r in self.server.reports() if r.get("delivered") == "scale-webview"], [])
        app.kill_signal(signal.SIGTERM)
        self.assert_clean_exit(app)


class FakePortal:
    """The desktop portal's appearance setting, served on a session bus: it
    owns org.freedesktop.portal.Desktop, answers Settings.ReadOne for
    org.freedesktop.appearance color-scheme, and emits SettingChanged when
    the test changes the value. Speaks just enough of the D-Bus wire
    protocol (little-endian) for that."""

    NAME = "org.freedesktop.portal.Desktop"
    PATH = "/org/freedesktop/portal/desktop"
    INTERFACE = "org.freedesktop.portal.Settings"
    NAMESPACE = "org.freedesktop.appearance"
    KEY = "color-scheme"
    METHOD_CALL, METHOD_RETURN, ERROR, SIGNAL = 1, 2, 3, 4
    # Header field codes and their types.
    FIELDS = {1: "o", 2: "s", 3: "s", 4: "s", 5: "u", 6: "s", 7: "s", 8: "g"}
    PATH_F, INTERFACE_F, MEMBER_F, ERROR_NAME_F, REPLY_SERIAL_F, DESTINATION_F, SENDER_F, \
        SIGNATURE_F = range(1, 9)

    def __init__(self, bus_address: str, scheme: int):
        self.address = bus_address
        self.scheme = scheme
        self._serial = 0
        self._lock = threading.Lock()
        self._sock: Optional[socket.socket] = None
        self._reader: Optional[threading.Thread] = None
        self.reads = 0

    # Wire format --------------------------------------------------------------

    @staticmethod
    def _pad(buf: bytearray, n: int) -> None:
        buf += b"\0" * (-len(buf) % n)

    @classmethod
    def _put(cls, buf: bytearray, sig: str, value) -> None:
        if sig == "u":
            cls._pad(buf, 4)
            buf += struct.pack("<I", value)
        elif sig in ("s", "o"):
            data = value.encode()
            cls._pad(buf, 4)
            buf += struct.pack("<I", len(data)) + data + b"\0"
        elif sig == "g":
            data = value.encode()
            buf += bytes([len(data)]) + data + b"\0"
        elif sig == "v":
            inner_sig, inner = value
            cls._put(buf, "g", inner_sig)
            cls._put(buf, inner_sig, inner)
        else:
            raise ValueError(sig)

    def _send(self, kind: int, fields: dict, body_sig: str = "", body_values=()) -> int:
        body = bytearray()
        for sig, value in zip(body_sig, body_values):
            self._put(body, sig, value)
        if body_sig:
            fields = {**fields, self.SIGNATURE_F: body_sig}
        with self._lock:
            self._serial += 1
            serial = self._serial
            message = bytearray(struct.pack("<cBBBIII", b"l", kind, 0, 1, len(body), serial, 0))
            for code, value in fields.items():
                self._pad(message, 8)
                message.append(code)
                self._put(message, "v", (self.FIELDS[code], value))
            struct.pack_into("<I", message, 12, len(message) - 16)
            self._pad(message, 8)
            self._sock.sendall(bytes(message + body))
        return serial

    def _exact(self, n: int) -> bytes:
        data = b""
        while len(data) < n:
            chunk = self._sock.recv(n - len(data))
            if not chunk:
                raise EOFError
            data += chunk
        return data

    def _receive(self):
        fixed = self._exact(16)
        _, kind, _, _, body_length, serial, fields_length = struct.unpack("<cBBBIII", fixed)
        header = fixed + self._exact(fields_length + (-(16 + fields_length) % 8))
        body = self._exact(body_length)
        fields, at = {}, 16
        while at < 16 + fields_length:
            at += -at % 8
            code, sig_length = header[at], header[at + 1]
            sig = header[at + 2:at + 2 + sig_length].decode()
            at += 3 + sig_length
            fields[code], at = self._take(header, at, sig)
        return kind, serial, fields, body

    @staticmethod
    def _take(data: bytes, at: int, sig: str):
        if sig == "u":
            at += -at % 4
            return struct.unpack_from("<I", data, at)[0], at + 4
        if sig in ("s", "o"):
            at += -at % 4
            length = struct.unpack_from("<I", data, at)[0]
            return data[at + 4:at + 4 + length].decode(), at + 5 + length
        if sig == "g":
            return data[at + 1:at + 1 + data[at]].decode(), at + 2 + data[at]
        raise ValueError(sig)

    def _call_bus(self, member: str, body_sig: str = "", body_values=()) -> bytes:
        serial = self._send(self.METHOD_CALL, {
            self.PATH_F: "/org/freedesktop/DBus", self.INTERFACE_F: "org.freedesktop.DBus",
            self.MEMBER_F: member, self.DESTINATION_F: "org.freedesktop.DBus"}, body_sig, body_values)
        while True:
            kind, _, fields, body = self._receive()
            if kind in (self.METHOD_RETURN, self.ERROR) and fields.get(self.REPLY_SERIAL_F) == serial:
                if kind == self.ERROR:
                    raise RuntimeError(f"{member} failed: {fields.get(self.ERROR_NAME_F)}")
                return body

    # Lifetime -----------------------------------------------------------------

    def __enter__(self) -> "FakePortal":
        entry = self.address.split(";")[0]
        transport, _, params = entry.partition(":")
        options = dict(item.split("=", 1) for item in params.split(",") if "=" in item)
        if transport != "unix" or not ({"path", "abstract"} & set(options)):
            raise RuntimeError(f"unsupported bus address {self.address!r}")
        target = options["path"] if "path" in options else "\0" + options["abstract"]
        self._sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self._sock.settimeout(10)
        self._sock.connect(target)
        self._sock.sendall(b"\0AUTH EXTERNAL " + str(os.getuid()).encode().hex().encode() + b"\r\n")
        line = b""
        while not line.endswith(b"\r\n"):
            line += self._exact(1)
        if not line.startswith(b"OK"):
            raise RuntimeError(f"the bus refused us: {line!r}")
        self._sock.sendall(b"BEGIN\r\n")
        self._call_bus("Hello")
        # 4: do not queue; the answer 1 means this connection now owns the name.
        owner = struct.unpack("<I", self._call_bus("RequestName", "su", (self.NAME, 4)))[0]
        if owner != 1:
            raise RuntimeError(f"could not own {self.NAME} (answer {owner})")
        self._sock.settimeout(None)
        self._reader = threading.Thread(target=self._serve, name="fake portal", daemon=True)
        self._reader.start()
        return self

    def __exit__(self, *exc) -> None:
        if self._sock is not None:
            try:
                self._sock.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            self._sock.close()
        if self._reader is not None:
            self._reader.join(5)

    def _serve(self) -> None:
        try:
            while True:
                kind, serial, fields, body = self._receive()
                if kind != self.METHOD_CALL:
                    continue
                reply = {self.REPLY_SERIAL_F: serial, self.DESTINATION_F: fields.get(self.SENDER_F, "")}
                asked = None
                if fields.get(self.MEMBER_F) == "ReadOne" and fields.get(self.SIGNATURE_F) == "ss":
                    namespace, at = self._take(body, 0, "s")
                    asked = (namespace, self._take(body, at, "s")[0])
                if fields.get(self.INTERFACE_F) == self.INTERFACE and asked == (self.NAMESPACE, self.KEY):
                    self.reads += 1
                    self._send(self.METHOD_RETURN, reply, "v", [("u", self.scheme)])
                else:
                    self._send(self.ERROR, {**reply,
                                            self.ERROR_NAME_F: "org.freedesktop.DBus.Error.UnknownMethod"})
        except (EOFError, OSError):
            pass

    def set_scheme(self, scheme: int) -> None:
        """Changes color-scheme (0 no preference, 1 dark, 2 light) and says so."""
        self.scheme = scheme
        self._send(self.SIGNAL, {self.PATH_F: self.PATH, self.INTERFACE_F: self.INTERFACE,
                                 self.MEMBER_F: "SettingChanged"},
                   "ssv", (self.NAMESPACE, self.KEY, ("u", scheme)))


class PortalThemeTest(AppTestCase):
    """The window follows the desktop portal's color-scheme where a session bus has one."""

    def test_theme_follows_the_portal_both_ways(self):
        portal = self.enter(FakePortal(self.display.bus_address, 1))
        # Reading the theme at start races with the portal's answer: ask until it is in.
        page = listening_page([["bridge://theme-changed", WINDOW_MAIN, "theme"]], script="""
addEventListener('load', async () => {
  let theme = null;
  for (let i = 0; i < 100 && theme !== 'dark'; i++) {
    theme = (await call('plugin:window|theme')).ok;
    if (theme !== 'dark') await new Promise(resolve => setTimeout(resolve, 100));
  }
  report({ initialTheme: theme });
});""")
        app, window, _ = self.launch_loaded(page)
        ids = self.wait_report("listening")["listening"]
        self.assertEqual(self.wait_report("initialTheme")["initialTheme"], "dark")
        self.assertGreaterEqual(portal.reads, 1)

        # Dark -> no preference (GTK's own light theme decides) -> dark again.
        for scheme, theme in [(0, "light"), (1, "dark")]:
            with self.subTest(scheme=scheme):
                portal.set_scheme(scheme)
                report = self.wait_report(delivered("theme"), what=f"theme-changed to {theme}")
                self.assertEqual(report["e"], {"event": "bridge://theme-changed", "payload": theme,
                                               "id": ids["theme"]})
        app.close(window)
        self.assert_clean_exit(app)


if __name__ == "__main__":
    unittest.main()
