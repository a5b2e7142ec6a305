"""Objects that the page receives list their members in the order the page is
meant to read them: sizes as {width, height}, positions as {x, y}, monitors as
{name, size, position, workArea, scaleFactor}, web view references as
{window_label, label}. A page sees that order in `Object.keys` and
`JSON.stringify`, so the page reports the JSON.stringify text of each answer
and of each event it receives, and the test compares the texts exactly, on
every carrier of a call (see test_carriers.py)."""

import json
import shutil
import signal
import unittest

from harness import (INPUT, RESIZE, SCREEN_POSITIONS, App, AppTestCase, html_page, needs,
                     scheme_first_binary)

BLOCKING_CSP = "default-src 'self' 'unsafe-inline'"

# The page runs the table, then listens for the window's resize, move and
# scale-change events; it reports each answer and each event as the text
# JSON.stringify makes of it.
ORDER_JS = r"""
const I = window.__BRIDGE_INTERNALS__;
const CASES = [
  ['window|inner_size', () => I.invoke('plugin:window|inner_size')],
  ['window|outer_size', () => I.invoke('plugin:window|outer_size')],
  ['window|inner_position', () => I.invoke('plugin:window|inner_position')],
  ['window|outer_position', () => I.invoke('plugin:window|outer_position')],
  ['window|cursor_position', () => I.invoke('plugin:window|cursor_position')],
  ['window|current_monitor', () => I.invoke('plugin:window|current_monitor')],
  ['window|primary_monitor', () => I.invoke('plugin:window|primary_monitor')],
  ['window|available_monitors', () => I.invoke('plugin:window|available_monitors')],
  ['window|monitor_from_point', () => I.invoke('plugin:window|monitor_from_point', { x: 10, y: 10 })],
  ['webview|webview_size', () => I.invoke('plugin:webview|webview_size')],
  ['webview|webview_position', () => I.invoke('plugin:webview|webview_position')],
  ['webview|get_all_webviews', () => I.invoke('plugin:webview|get_all_webviews')],
  ['image|size', async () => {
    const rid = await I.invoke('plugin:image|new', { rgba: [1, 2, 3, 4, 5, 6, 7, 8], width: 2, height: 1 });
    try { return await I.invoke('plugin:image|size', { rid }); }
    finally { await I.invoke('plugin:resources|close', { rid }); }
  }],
];
function text(promise) {
  return Promise.race([
    promise.then(value => JSON.stringify(value), error => 'error: ' + JSON.stringify(error)),
    new Promise(resolve => setTimeout(() => resolve('pending'), 5000)),
  ]);
}
addEventListener('load', async () => {
  const texts = {};
  for (const [name, make] of CASES) texts[name] = await text(make());
  const ids = {};
  for (const event of ['bridge://resize', 'bridge://move', 'bridge://scale-change']) {
    const handler = I.transformCallback(e => report({ delivered: JSON.stringify(e) }));
    ids[event] = await I.invoke('plugin:event|listen',
                                { event, target: { kind: 'Window', label: 'main' }, handler });
  }
  report({ texts, ids, viewport: [innerWidth, innerHeight] });
});
"""

# Shapes: the members of an object in their order; a member with an object
# value is (name, shape).
SIZE = ("width", "height")
POSITION = ("x", "y")
MONITOR = ("name", ("size", SIZE), ("position", POSITION),
           ("workArea", (("position", POSITION), ("size", SIZE))), "scaleFactor")
SCALE_CHANGE = ("scaleFactor", ("size", SIZE))

# Where the pointer is put before the program starts.
POINTER = (321, 234)


def in_order(shape, value) -> str:
    """``value`` written as JSON.stringify writes it, its objects' members in
    the order ``shape`` gives (an array: each element in that shape). A member
    the value lacks is written as null, so the text cannot match."""
    if isinstance(value, list):
        return "[" + ",".join(in_order(shape, element) for element in value) + "]"
    if shape is None or not isinstance(value, dict):
        return json.dumps(value, separators=(",", ":"), ensure_ascii=False)
    members = []
    for member in shape:
        name, inner = member if isinstance(member, tuple) else (member, None)
        members.append(json.dumps(name) + ":" + in_order(inner, value.get(name)))
    return "{" + ",".join(members) + "}"


def event_text(name: str, payload: str, listener_id: int) -> str:
    return '{"event":%s,"payload":%s,"id":%d}' % (json.dumps(name), payload, listener_id)


def delivered(name: str, payload=None):
    """Matches the report of a delivered event of that name (and that payload)."""
    def match(data: dict) -> bool:
        if "delivered" not in data:
            return False
        event = json.loads(data["delivered"])
        return event["event"] == name and (payload is None or event["payload"] == payload)
    return match


# The answers hold the pointer where the test put it, and window positions.
@needs(INPUT, RESIZE, SCREEN_POSITIONS)
class MemberOrderTest(AppTestCase):
    report_timeout = 40.0

    def launch_table(self, binary=None, csp=None):
        self.display.move_pointer(*POINTER)
        self.server.set_page("/", html_page(script=ORDER_JS),
                             headers={"Content-Security-Policy": csp} if csp else None)
        app = self.enter(App(self.display, binary=binary))
        window = app.wait_window(self.window_timeout)
        return app, window, self.wait_report("texts", what="the answers of the table")

    def check_answers(self, report: dict):
        viewport = '{"width":%d,"height":%d}' % tuple(report["viewport"])
        # Answers whose values the test knows, as whole texts.
        exact = {
            "window|inner_size": viewport,
            "webview|webview_size": viewport,
            "webview|webview_position": '{"x":0,"y":0}',
            "webview|get_all_webviews": '[{"window_label":"main","label":"main"}]',
            "window|cursor_position": '{"x":%d,"y":%d}' % POINTER,
            "image|size": '{"width":2,"height":1}',
        }
        # Answers whose values depend on the desktop: the answer's own values
        # in the order of its shape.
        shaped = {
            "window|outer_size": SIZE,
            "window|inner_position": POSITION,
            "window|outer_position": POSITION,
            "window|current_monitor": MONITOR,
            "window|primary_monitor": MONITOR,
            "window|available_monitors": MONITOR,
            "window|monitor_from_point": MONITOR,
        }
        texts = report["texts"]
        self.assertEqual(set(texts), set(exact) | set(shaped))
        for name, text in texts.items():
            with self.subTest(answer=name):
                self.assertFalse(text.startswith(("error", "pending")), text)
                expected = exact[name] if name in exact else in_order(shaped[name], json.loads(text))
                self.assertEqual(text, expected)

    def check_window_events(self, app, window, report: dict):
        ids = report["ids"]
        menu_bar = app.geometry(window).height - report["viewport"][1]
        app.resize(window, 1000, 700 + menu_bar)
        resized = self.wait_report(delivered("bridge://resize", {"width": 1000, "height": 700}),
                                   what="the resize event at 1000x700")
        self.assertEqual(resized["delivered"], event_text(
            "bridge://resize", '{"width":1000,"height":700}', ids["bridge://resize"]))

        self.display.move(window, 150, 90)
        moved = self.wait_report(delivered("bridge://move"), what="a move event")["delivered"]
        payload = json.loads(moved)["payload"]
        self.assertEqual(moved, event_text("bridge://move", in_order(POSITION, payload),
                                           ids["bridge://move"]))

    def test_answers_and_window_events_keep_their_member_order_on_every_carrier(self):
        for carrier, binary, csp in [("reply", None, None), ("scheme", scheme_first_binary(), None),
                                     ("message", scheme_first_binary(), BLOCKING_CSP)]:
            with self.subTest(carrier=carrier):
                app, window, report = self.launch_table(binary, csp)
                self.check_answers(report)
                self.check_window_events(app, window, report)
                app.close(window)
                self.assert_clean_exit(app)
            # Events still queued from this run must not stand in for the next one's.
            for _ in self.server.reports():
                self.wait_report()

    @unittest.skipUnless(shutil.which("xsettingsd"), "xsettingsd is not installed")
    def test_scale_change_payload_keeps_its_member_order(self):
        config, settings = self.start_xsettings("Gdk/WindowScalingFactor 1\n")

        app, _, report = self.launch_table()
        config.write_text("Gdk/WindowScalingFactor 2\n")
        settings.send_signal(signal.SIGHUP)
        scaled = self.wait_report(delivered("bridge://scale-change"),
                                  what="bridge://scale-change")["delivered"]
        payload = json.loads(scaled)["payload"]
        self.assertEqual(payload["scaleFactor"], 2)
        self.assertEqual(scaled, event_text("bridge://scale-change", in_order(SCALE_CHANGE, payload),
                                            report["ids"]["bridge://scale-change"]))
        app.kill_signal(signal.SIGTERM)
        self.assertEqual(app.wait_exit(), 0)


if __name__ == "__main__":
    unittest.main()
