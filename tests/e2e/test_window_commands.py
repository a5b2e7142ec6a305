"""The window, web view, image and resources commands called from the hosted
page in the real program: answers read from the live window, monitors, the
maximize toggle and the drag regions that use it, the refused print, and an
image of one megabyte making the round trip."""

import json
import time
import unittest

from harness import (INPUT, RESIZE, SCREEN_POSITIONS, AppTestCase, html_page, needs, needs_input,
                     needs_maximize, wait_until)

# The page side of PageDriver: call(cmd, payload) settles to {ok: value} or
# {err: value}; the page polls /job and runs each new job's code as the body
# of an async function, reporting {job, value} or {job, thrown}.
DRIVER_JS = r"""
const I = window.__BRIDGE_INTERNALS__;
function call(cmd, payload) {
  return I.invoke(cmd, payload).then(value => ({ ok: value }), error => ({ err: error }));
}
function sleep(ms) { return new Promise(resolve => setTimeout(resolve, ms)); }
// Calls cmd until its answer is {ok: expected} or ms have passed; the last answer.
async function until(cmd, expected, ms) {
  const deadline = Date.now() + ms;
  for (;;) {
    const answer = await call(cmd);
    if (JSON.stringify(answer) === JSON.stringify({ ok: expected }) || Date.now() >= deadline)
      return answer;
    await sleep(50);
  }
}
const AsyncFunction = (async () => {}).constructor;
let lastJob = 0;
async function pollJobs() {
  for (;;) {
    try {
      const response = await fetch('/job', { cache: 'no-store' });
      if (response.ok) {
        const job = await response.json();
        if (job.id > lastJob) {
          lastJob = job.id;
          let result;
          try { result = { value: await new AsyncFunction(job.code)() }; }
          catch (error) { result = { thrown: String(error && error.stack || error) }; }
          await report(Object.assign({ job: job.id }, result));
        }
      }
    } catch (error) {}
    await sleep(50);
  }
}
addEventListener('load', pollJobs);
"""

STATE_QUERIES = {
    "is_fullscreen": False, "is_minimized": False, "is_maximized": False, "is_focused": True,
    "is_decorated": True, "is_resizable": True, "is_maximizable": True, "is_minimizable": True,
    "is_closable": True, "is_visible": True, "is_enabled": True, "is_always_on_top": False,
}

MISSING_Y = ("invalid args `y` for command `monitor_from_point`: "
             "command monitor_from_point missing required key y")
PRINT_REFUSED = "Command plugin:webview|print not allowed by ACL"


class PageDriver:
    """Runs code in the loaded page, one job at a time, and returns what it answers."""

    def __init__(self, test: AppTestCase):
        self.test = test
        self.jobs = 0

    def run(self, code: str, timeout: float = 20.0):
        self.jobs += 1
        job = self.jobs
        self.test.server.set_page("/job", json.dumps({"id": job, "code": code}),
                                  "application/json", headers={"Cache-Control": "no-store"})
        data = self.test.wait_report(lambda d: d.get("job") == job, what=f"job {job}",
                                     timeout=timeout)
        if "thrown" in data:
            self.test.fail(f"job {job} threw: {data['thrown']}")
        return data.get("value")

    def call(self, cmd: str, payload=None, timeout: float = 20.0):
        return self.run(f"return await call({json.dumps(cmd)}, {json.dumps(payload)});", timeout)


class WindowCommandsTest(AppTestCase):
    def launch_driven(self, body: str = "", head: str = ""):
        app, window, _ = self.launch_loaded(html_page(body=body, head=head, script=DRIVER_JS))
        return app, window, PageDriver(self)

    # Compares the window's positions with the desktop's and puts the pointer
    # at a point of the desktop: where the program is never told either,
    # test_session holds the table of what it answers.
    @needs(INPUT, RESIZE, SCREEN_POSITIONS)
    def test_queries_answer_from_the_live_window(self):
        app, window, page = self.launch_driven()
        app.activate(window)
        answers = page.run("""
const keys = ['title', 'inner_size', 'inner_position', 'outer_size', 'scale_factor', 'theme',
              'get_all_windows', 'primary_monitor', 'available_monitors', 'current_monitor',
              %s];
const answers = {};
for (const key of keys) answers['window|' + key] = await call('plugin:window|' + key);
for (const key of ['webview_size', 'webview_position', 'get_all_webviews'])
  answers['webview|' + key] = await call('plugin:webview|' + key);
answers.page = [innerWidth, innerHeight];
answers.print = await window.print().then(value => ({ ok: value }), error => ({ err: error }));
return answers;""" % ", ".join(json.dumps(k) for k in STATE_QUERIES))
        geometry = app.geometry(window)

        self.assertEqual(answers["window|title"], {"ok": "Orvelin"})
        self.assertEqual(answers["window|get_all_windows"], {"ok": ["main"]})
        self.assertEqual(answers["webview|get_all_webviews"],
                         {"ok": [{"window_label": "main", "label": "main"}]})
        for key, expected in STATE_QUERIES.items():
            with self.subTest(query=key):
                self.assertEqual(answers["window|" + key], {"ok": expected})
        self.assertIn(answers["window|theme"], [{"ok": "light"}, {"ok": "dark"}])
        self.assertEqual(answers["window|scale_factor"], {"ok": 1})

        # The web view fills the content area below the menu bar: the page's
        # own viewport, in physical pixels at scale 1.
        inner = answers["window|inner_size"]["ok"]
        self.assertEqual(answers["webview|webview_size"], {"ok": inner})
        self.assertEqual(answers["webview|webview_position"], {"ok": {"x": 0, "y": 0}})
        self.assertEqual([inner["width"], inner["height"]], answers["page"])
        # The X client window holds the menu bar and the web view below it.
        position = answers["window|inner_position"]["ok"]
        self.assertEqual((position["x"], inner["width"]), (geometry.x, geometry.width))
        menu_bar = position["y"] - geometry.y
        self.assertGreater(menu_bar, 0)
        self.assertEqual(menu_bar + inner["height"], geometry.height)
        outer = answers["window|outer_size"]["ok"]
        self.assertGreaterEqual(outer["width"], geometry.width)
        self.assertGreater(outer["height"], geometry.height, "the frame holds a title bar")

        # One Xvfb screen of 1920x1080 at scale 1.
        primary = answers["window|primary_monitor"]["ok"]
        self.assertEqual(set(primary), {"name", "size", "position", "workArea", "scaleFactor"})
        self.assertIsInstance(primary["name"], str)
        self.assertTrue(primary["name"])
        self.assertEqual(primary["size"], {"width": 1920, "height": 1080})
        self.assertEqual(primary["position"], {"x": 0, "y": 0})
        self.assertEqual(primary["scaleFactor"], 1)
        work = primary["workArea"]
        self.assertEqual(set(work), {"position", "size"})
        self.assertGreaterEqual(work["position"]["x"], 0)
        self.assertGreaterEqual(work["position"]["y"], 0)
        self.assertLessEqual(work["position"]["x"] + work["size"]["width"], 1920)
        self.assertLessEqual(work["position"]["y"] + work["size"]["height"], 1080)
        self.assertGreater(work["size"]["width"], 0)
        self.assertEqual(answers["window|available_monitors"], {"ok": [primary]})
        self.assertEqual(answers["window|current_monitor"], {"ok": primary})

        self.assertEqual(answers["print"], {"err": PRINT_REFUSED})

        # Points inside and outside the display, and a point without `y`.
        points = page.run("""
const points = [[100, 100], [1919.5, 1079.5], [-100000, -100000], [1920, 5], [5, 1080]];
const out = [];
for (const [x, y] of points) out.push(await call('plugin:window|monitor_from_point', { x, y }));
out.push(await call('plugin:window|monitor_from_point', { x: 1 }));
return out;""")
        self.assertEqual(points[:2], [{"ok": primary}] * 2)
        self.assertEqual(points[2:5], [{"ok": None}] * 3)
        self.assertEqual(points[5], {"err": MISSING_Y})

        # Live answers: the pointer where the test put it, the size after a resize.
        app.display.move_pointer(321, 234)
        self.assertEqual(page.call("plugin:window|cursor_position"), {"ok": {"x": 321, "y": 234}})
        resized = app.resize(window, 1000, 760)
        size = page.run("""
const size = await call('plugin:window|inner_size');
return { size, webview: await call('plugin:webview|webview_size') };""")
        self.assertEqual(size["size"]["ok"]["width"], resized.width)
        self.assertEqual(size["size"]["ok"]["height"], resized.height - menu_bar)
        self.assertEqual(size["webview"], size["size"])

        app.close(window)
        self.assert_clean_exit(app)

    @needs_maximize
    def test_toggle_maximize_alternates_and_is_maximized_follows(self):
        app, window, page = self.launch_driven()
        before = page.call("plugin:window|inner_size")["ok"]
        # Each toggle waits for the page to take the window's new size: weston
        # counts a window maximized only once it has drawn itself at that
        # size, and drops an unmaximize that comes before, as it would a
        # person's second click within one frame.
        results = page.run("""
const out = [];
for (let i = 0; i < 3; i++) {
  const width = innerWidth;
  const answer = await call('plugin:window|internal_toggle_maximize');
  const maximized = await until('plugin:window|is_maximized', i %% 2 === 0, %d);
  const deadline = Date.now() + %d;
  while (innerWidth === width && Date.now() < deadline) await sleep(50);
  out.push({ answer, maximized, resized: innerWidth !== width });
}
return out;""" % (5000, 5000), timeout=60)
        for index, result in enumerate(results):
            with self.subTest(toggle=index + 1):
                self.assertEqual(result["answer"], {"ok": None})
                self.assertEqual(result["maximized"], {"ok": index % 2 == 0})
                self.assertTrue(result["resized"], "the page takes the window's new size")
        # The page's own size follows the last configure of the window.
        maximized = page.run("""
const deadline = Date.now() + 5000;
let size = (await call('plugin:window|inner_size')).ok;
while (size.width <= %d && Date.now() < deadline) {
  await sleep(50);
  size = (await call('plugin:window|inner_size')).ok;
}
return size;""" % before["width"])
        self.assertGreater(maximized["width"], before["width"], "a maximized window fills the screen")
        app.close(window)
        self.assert_clean_exit(app)

    @needs_input
    @needs_maximize
    def test_double_click_on_a_drag_region_toggles_maximize_but_not_on_a_button_in_it(self):
        body = ("<div id='bar' data-bridge-drag-region style='height: 120px; background: #446'>"
                "<button id='button' style='margin: 30px 400px; width: 200px; height: 60px'>"
                "B</button></div>")
        app, window, page = self.launch_driven(
            body=body, head="<style>body { margin: 0 }</style>")
        app.activate(window)

        def centre_of(element_id: str) -> tuple[int, int]:
            """The element's centre in the X client window (below the menu bar)."""
            place = page.run("""
const r = document.getElementById(%s).getBoundingClientRect();
const origin = (await call('plugin:window|inner_position')).ok;
return { x: r.left + r.width / 2, y: r.top + r.height / 2, origin };""" % json.dumps(element_id))
            geometry = app.geometry(window)
            return (round(place["x"] + place["origin"]["x"] - geometry.x),
                    round(place["y"] + place["origin"]["y"] - geometry.y))

        def is_maximized() -> bool:
            return page.call("plugin:window|is_maximized")["ok"]

        page.run("""
window.buttonClicks = 0;
document.getElementById('button').addEventListener('click', () => window.buttonClicks++);""")

        # The button is clickable, so the region ends at it: nothing happens to the window.
        before = app.geometry(window)
        app.double_click(window, *centre_of("button"))
        time.sleep(1.5)
        self.assertFalse(is_maximized())
        self.assertEqual(page.run("return window.buttonClicks;"), 2, "the button got its clicks")
        self.assertEqual(app.geometry(window).width, before.width)

        # On the region itself each double click toggles; the single presses in
        # them ask to drag, which is refused, so the window does not move.
        # x = 100 is left of the button, inside the region.
        app.double_click(window, 100, centre_of("bar")[1])
        wait_until(is_maximized, 10, what="the window to be maximized")
        app.wait_geometry_settled(window)
        # Presses close in time count on (detail 3, 4: a triple click), so
        # wait out the desktop's multi-click time before the next double click.
        time.sleep(1.0)
        app.double_click(window, 100, centre_of("bar")[1])
        wait_until(lambda: not is_maximized(), 10, what="the window to be unmaximized")
        after = app.wait_geometry_settled(window)
        self.assertEqual((after.x, after.y, after.width, after.height),
                         (before.x, before.y, before.width, before.height))
        app.close(window)
        self.assert_clean_exit(app)

    def test_image_of_one_megabyte_makes_the_round_trip(self):
        app, window, page = self.launch_driven()
        result = page.run("""
const width = 512, height = 512, length = width * height * 4;
const rgba = new Array(length);
for (let i = 0; i < length; i++) rgba[i] = (i * 7 + (i >> 10)) & 255;
const made = await call('plugin:image|new', { rgba, width, height });
const rid = made.ok;
const size = await call('plugin:image|size', { rid });
const back = await call('plugin:image|rgba', { rid });
let mismatch = -1;
if (back.ok) {
  for (let i = 0; i < length && mismatch < 0; i++) if (back.ok[i] !== rgba[i]) mismatch = i;
}
const closed = await call('plugin:resources|close', { rid });
return {
  rid, isInteger: Number.isInteger(rid) && rid >= 0 && rid <= 0xffffffff,
  size, length: back.ok ? back.ok.length : back, mismatch, closed,
  closedAgain: await call('plugin:resources|close', { rid }),
  rgbaAfter: await call('plugin:image|rgba', { rid }),
  sizeAfter: await call('plugin:image|size', { rid }),
};""", timeout=60)
        invalid = f"The resource id {result['rid']} is invalid."
        self.assertTrue(result["isInteger"], result["rid"])
        self.assertEqual(result["size"], {"ok": {"width": 512, "height": 512}})
        self.assertEqual(result["length"], 512 * 512 * 4)
        self.assertEqual(result["mismatch"], -1, "first byte that came back changed")
        self.assertEqual(result["closed"], {"ok": None})
        self.assertEqual(result["closedAgain"], {"err": invalid})
        self.assertEqual(result["rgbaAfter"], {"err": invalid})
        self.assertEqual(result["sizeAfter"], {"err": invalid})
        app.close(window)
        self.assert_clean_exit(app)


if __name__ == "__main__":
    unittest.main()
