"""End-to-end checks of the GTK back end in the session ORVELIN_E2E_SESSION names.

The probe program (probe.cpp) stands in for the application: it opens the
main window on a page served here from loopback and prints every event the
back end reports as one JSON object per line. Each test starts its own probe;
the session and the page server are shared by the test class. The session's
steps (finding, resizing, moving and closing the window, input, settings)
are the shared harness's (../harness.py). Every wait is bounded.
"""

import json
import os
import queue
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import unittest
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent))

from harness import (INPUT, LIVE_SETTINGS, RESIZE, SCREEN_POSITIONS, X_DISPLAY,  # noqa: E402
                     PageServer, descendants, engine_noise_removed, make_session, needs,
                     process_name, run_tool, wait_until)

PROBE = os.environ.get("ORVELIN_GTK_PROBE", "")
DRAG_SOURCE = os.environ.get("ORVELIN_DRAG_SOURCE", "")

PAGE_TIMEOUT = 90  # the web process starts slowly on a loaded machine
EVENT_TIMEOUT = 20


def serve_pages(server: PageServer) -> None:
    """Every page of this directory, by its file name."""
    for page in HERE.glob("*.html"):
        server.set_page("/" + page.name, page.read_bytes())


def wait_page_report(server: PageServer, name: str, timeout: float):
    """The value of the page's next report named ``name``; a page's "error" report fails."""
    try:
        report = server.wait_report(lambda data: data.get("name") in (name, "error"), timeout)
    except TimeoutError:
        raise AssertionError("no report %r within %ss" % (name, timeout)) from None
    if report.get("name") == "error":
        raise AssertionError("page failed: %s" % report.get("value"))
    return report.get("value")


class Probe:
    def __init__(self, session, url, data_dir=None, env=None):
        self.session = session
        self.own_data_dir = data_dir is None
        self.data_dir = data_dir or tempfile.mkdtemp(prefix="orvelin-probe-")
        self.stderr_path = os.path.join(self.data_dir, "stderr-%d" % time.monotonic_ns())
        self.events = queue.Queue()
        self.seen = []
        with open(self.stderr_path, "wb") as stderr:
            self.process = subprocess.Popen([PROBE, url, self.data_dir],
                                            env=session.program_env(dict(os.environ), env or {}),
                                            stdout=subprocess.PIPE, stderr=stderr)
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        for line in self.process.stdout:
            try:
                self.events.put(json.loads(line))
            except ValueError:
                self.events.put({"event": "garbage", "line": line.decode(errors="replace")})

    def wait_event(self, name, timeout=EVENT_TIMEOUT, where=lambda e: True):
        deadline = time.monotonic() + timeout
        while True:
            remaining = deadline - time.monotonic()
            if remaining <= 0:
                raise AssertionError("no %r event within %ss; seen %s" % (name, timeout, self.seen[-15:]))
            try:
                event = self.events.get(timeout=remaining)
            except queue.Empty:
                continue
            self.seen.append(event)
            if event.get("event") == name and where(event):
                return event

    def wait_events(self, names, timeout=EVENT_TIMEOUT):
        """The first event of each name, in whatever order they come."""
        found = {}
        deadline = time.monotonic() + timeout
        while len(found) < len(names):
            remaining = deadline - time.monotonic()
            if remaining <= 0:
                raise AssertionError("missing %s within %ss; seen %s"
                                     % (sorted(set(names) - set(found)), timeout, self.seen[-15:]))
            try:
                event = self.events.get(timeout=remaining)
            except queue.Empty:
                continue
            self.seen.append(event)
            if event.get("event") in names and event["event"] not in found:
                found[event["event"]] = event
        return found

    def collect(self, seconds):
        """Every event reported during the next `seconds`."""
        deadline = time.monotonic() + seconds
        got = []
        while time.monotonic() < deadline:
            try:
                event = self.events.get(timeout=max(0.01, deadline - time.monotonic()))
            except queue.Empty:
                continue
            self.seen.append(event)
            got.append(event)
        return got

    def window(self):
        """The probe's window titled "Orvelin", once it shows."""
        def find():
            pids = {self.process.pid, *descendants(self.process.pid)}
            return self.session.main_window(pids, "Orvelin")
        try:
            return wait_until(find, EVENT_TIMEOUT, interval=0.1, what="the probe's window")
        except TimeoutError:
            raise AssertionError("the window did not appear") from None

    def web_processes(self):
        return [pid for pid in descendants(self.process.pid) if process_name(pid) == "WebKitWebProcess"]

    def wait_exit(self, timeout=EVENT_TIMEOUT):
        return self.process.wait(timeout)

    def stderr(self):
        """Standard error, without what only the engine prints in the session."""
        with open(self.stderr_path, "rb") as f:
            text = f.read().decode("utf-8", "replace")
        return engine_noise_removed(text, self.session).encode()

    def stop(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        self.reader.join(5)
        self.process.stdout.close()
        if self.own_data_dir:
            shutil.rmtree(self.data_dir, ignore_errors=True)


@unittest.skipUnless(PROBE and os.path.exists(PROBE), "ORVELIN_GTK_PROBE is not set")
class GtkBackendTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.session = make_session()
        cls.session.__enter__()
        try:
            cls.server = PageServer(0).__enter__()  # any free port: the probe is told its URL
        except BaseException:
            cls.session.__exit__(None, None, None)
            raise
        serve_pages(cls.server)

    @classmethod
    def tearDownClass(cls):
        cls.server.__exit__(None, None, None)
        cls.session.__exit__(None, None, None)

    def start_probe(self, page, data_dir=None, env=None):
        self.server.take_reports()
        probe = Probe(self.session, self.server.origin + "/" + page, data_dir, env)
        self.addCleanup(probe.stop)
        return probe

    def report(self, name, timeout=PAGE_TIMEOUT):
        return wait_page_report(self.server, name, timeout)

    def close_like_the_window_manager(self, probe):
        self.session.close(probe.window())

    def test_page_bridge_scheme_and_policies(self):
        probe = self.start_probe("page.html")
        ready = probe.wait_event("ready", PAGE_TIMEOUT)
        self.assertEqual(ready["os"], "linux")
        self.assertEqual(ready["monitors"][0]["size"], [1920, 1080])
        self.assertEqual(ready["monitors"][0]["scale"], 1)
        r = self.report("results", PAGE_TIMEOUT)

        # window.ipc: defined before the other page scripts, frozen, fixed.
        self.assertEqual(r["ipcObject"], {"type": "object", "frozen": True, "writable": False,
                                          "configurable": False, "order": ["object", "second"],
                                          "survivesAssignment": True})
        # Scheme answers carry status, headers and body; Bridge-Response is readable.
        self.assertEqual((r["echo"]["status"], r["echo"]["bridge"], r["echo"]["type"]),
                         (200, "ok", "application/json"))
        self.assertEqual(json.loads(r["echo"]["text"])["size"], len('{"hello":1}'))
        big = r["big"]
        self.assertEqual((big["answer"]["size"], big["answer"]["hash"]), (big["expectedSize"], big["expectedHash"]))
        self.assertEqual(json.loads(r["async"]["text"])["size"], 3)
        self.assertEqual((r["drop"]["status"], r["drop"]["type"]), (500, "text/plain"))
        # Posted calls answered directly, from either thread: a reply as an
        # error message after the mark (3 MiB of text among them), one with a
        # NUL byte as the value; a dropped one and other texts settle with undefined.
        # An array is one batch, its items in order (one that is not a text,
        # empty); none, or too many, is not.
        undefined = {"value": "undefined"}
        self.assertEqual(r["pageHandler"], "undefined")
        self.assertEqual(r["replies"], {"echo": {"message": "\x01\x01hello é"}, "withNul": {"value": "\x01a\x00b"},
                                        "async": {"message": "\x01\x01async"}, "dropped": undefined,
                                        "other": undefined, "big": True, "batch": {"message": "\x013:\x01a,\x01b é,,"},
                                        "longBatch": {"message": "\x012:\x01a,%d," % (1 + 2 * 400 * 1024)},
                                        "tooLong": undefined, "empty": undefined})
        self.assertEqual(r["get"], 200)
        # Policies: no new window, dialogs answer at once.
        self.assertTrue(r["open"])
        self.assertIs(r["confirm"], False)
        self.assertIsNone(r["prompt"])
        self.assertLess(r["dialogMs"], 1000)
        self.assertEqual(r["evalDone"], "probe page")
        # Live queries: title kept, centred on the 1920x1080 work area where
        # the program is told where its window is.
        state = r["state"]
        self.assertEqual(state["title"], "Orvelin")
        self.assertEqual(state["innerSize"], [1280, 820])
        self.assertEqual(state["webviewPosition"], [0, 0])
        self.assertEqual(state["webviewSize"], [1280, 820])
        if self.session.can(SCREEN_POSITIONS):
            self.assertEqual(state["outerPosition"], [320, 130])
        self.assertEqual(state["uri"], self.server.origin + "/page.html")

        probe.collect(0.5)
        scheme_events = [e for e in probe.seen if e.get("event") == "scheme"]
        echo = next(e for e in scheme_events if e["path"] == "/x")
        self.assertEqual((echo["method"], echo["scheme"], echo["origin"]), ("POST", "ipc", self.server.origin))
        # Only the 3 MiB text (6 MiB of UTF-8) was handed over in part, its start the start of its whole.
        posted = [e for e in probe.seen if e.get("event") == "call-message"]
        self.assertEqual([(e["size"], e["startIsPrefix"]) for e in posted if e["inPart"]],
                         [(1 + 2 * 3 * 1024 * 1024, True)])
        # In a batch too, a long item comes in part; the short ones of a short batch whole.
        self.assertEqual([e["inPart"] for e in probe.seen if e.get("event") == "batch-item"],
                         [False, False, False, False, True])
        messages = [e["text"] for e in probe.seen if e.get("event") == "script-message"]
        # Texts without the mark are call messages; the object body is ignored.
        self.assertEqual(messages, ["plain text", "via webkit", "via window.ipc"])

        print("\n  5 MiB body round trip: %d ms; sequential calls: %.2f ms each; "
              "64 in flight: %.0f calls/s" % (big["ms"], r["sequentialPerCallMs"], r["parallelCallsPerSecond"]))

        self.close_like_the_window_manager(probe)
        probe.wait_event("close-requested")
        probe.wait_event("destroyed")
        self.assertEqual(probe.wait_exit(), 0)
        self.assertEqual(probe.stderr(), b"")

    # The X window manager (openbox) resizes a window on Alt + right-button
    # drag, which xdotool holds down.
    @needs(INPUT, RESIZE, SCREEN_POSITIONS, X_DISPLAY)
    def test_resize_move_and_minimum_size(self):
        probe = self.start_probe("prevent.html")
        probe.wait_event("ready", PAGE_TIMEOUT)
        self.report("prevent", PAGE_TIMEOUT)
        wid = probe.window()

        self.session.resize(wid, 1000, 700)
        probe.wait_event("resized", where=lambda e: e["size"] == [1000, 700])

        # An interactive resize (openbox: Alt + right-button drag from near the
        # bottom-right corner) far below the minimum: the window manager
        # follows the size hints and stops at 900x640.
        g = self.session.geometry(wid)
        x, y, width, height = g.x, g.y, g.width, g.height

        def run(argv):
            run_tool(argv, env=self.session.env(), check=True)
        run(["xdotool", "mousemove", str(x + width - 20), str(y + height - 20)])
        run(["xdotool", "keydown", "alt"])
        run(["xdotool", "mousedown", "3"])
        for step in range(1, 6):
            run(["xdotool", "mousemove", str(x + width - 20 - step * 150),
                 str(y + height - 20 - step * 100)])
            time.sleep(0.15)
        run(["xdotool", "mouseup", "3"])
        run(["xdotool", "keyup", "alt"])
        smallest = probe.wait_event("resized", where=lambda e: e["size"] == [900, 640])
        events = probe.collect(1)
        for e in [smallest] + events:
            if e.get("event") == "resized":
                self.assertGreaterEqual(e["size"][0], 900)
                self.assertGreaterEqual(e["size"][1], 640)
        g = self.session.geometry(wid)
        self.assertEqual((g.width, g.height), (900, 640))

        self.session.move(wid, 100, 80)
        moved = probe.wait_event("moved")
        self.assertEqual(len(moved["position"]), 2)

        # The probe refuses this close: the window stays, then SIGTERM ends it.
        self.close_like_the_window_manager(probe)
        self.assertTrue(probe.wait_event("close-requested")["prevented"])
        self.assertFalse(any(e.get("event") == "destroyed" for e in probe.collect(1)))
        self.assertIsNone(probe.process.poll())
        probe.process.send_signal(signal.SIGTERM)
        probe.wait_event("terminate")
        self.assertEqual(probe.wait_exit(), 0)
        self.assertEqual(probe.stderr(), b"")

    def test_request_close_takes_the_window_manager_path(self):
        probe = self.start_probe("close.html")
        self.assertFalse(probe.wait_event("close-requested", PAGE_TIMEOUT)["prevented"])
        probe.wait_event("destroyed")
        self.assertEqual(probe.wait_event("exit")["status"], 0)
        self.assertEqual(probe.wait_exit(), 0)
        self.assertEqual(probe.stderr(), b"")

    def test_cookies_and_storage_survive_a_restart(self):
        data_dir = tempfile.mkdtemp(prefix="orvelin-persist-")
        self.addCleanup(shutil.rmtree, data_dir, True)
        seen = []
        for run in range(2):
            probe = self.start_probe("storage.html", data_dir)
            seen.append(self.report("storage", PAGE_TIMEOUT))
            self.close_like_the_window_manager(probe)
            self.assertEqual(probe.wait_exit(), 0)
            probe.stop()
        self.assertEqual(seen[0], {"cookie": "", "storage": None})
        self.assertEqual(seen[1], {"cookie": "probe=kept", "storage": "kept"})
        self.assertTrue(os.path.exists(os.path.join(data_dir, "data", "cookies.sqlite")))

    def test_downloads_are_cancelled_and_other_sites_load(self):
        home = tempfile.mkdtemp(prefix="orvelin-home-")
        self.addCleanup(shutil.rmtree, home, True)
        probe = self.start_probe("leave.html", env={"HOME": home, "XDG_DOWNLOAD_DIR": home})
        self.report("prevent", PAGE_TIMEOUT)
        probe.collect(1)
        state_uri = [e["uri"] for e in probe.seen if e.get("event") == "scheme"][-1]
        self.assertTrue(state_uri.startswith("ipc://localhost/prevent-close"))
        origins = [e["origin"] for e in probe.seen if e.get("event") == "scheme"]
        self.assertEqual(origins[-1], self.server.origin.replace("127.0.0.1", "localhost"))
        written = [os.path.join(d, f) for d, _, names in os.walk(home) for f in names]
        self.assertEqual([f for f in written if "orvelin-download" in f or "page" in f], [])
        probe.process.send_signal(signal.SIGTERM)
        self.assertEqual(probe.wait_exit(), 0)

    def test_killed_web_process_reloads_the_page(self):
        probe = self.start_probe("prevent.html")
        probe.wait_event("ready", PAGE_TIMEOUT)
        self.report("prevent", PAGE_TIMEOUT)
        web_processes = probe.web_processes()
        self.assertTrue(web_processes)
        for pid in web_processes:
            os.kill(pid, signal.SIGKILL)
        # The page runs again: its report comes a second time.
        self.report("prevent", PAGE_TIMEOUT)
        probe.process.send_signal(signal.SIGTERM)
        self.assertEqual(probe.wait_exit(), 0)

    @unittest.skipUnless(shutil.which("xsettingsd"), "xsettingsd is not installed")
    @needs(LIVE_SETTINGS)
    def test_scale_and_theme_changes(self):
        directory = tempfile.mkdtemp(prefix="orvelin-settings-")
        self.addCleanup(shutil.rmtree, directory, True)
        config, settings = self.session.start_settings(
            'Gdk/WindowScalingFactor 1\nNet/ThemeName "Adwaita"\n', Path(directory))
        self.addCleanup(lambda: (settings.terminate(), settings.wait(10)))

        probe = self.start_probe("prevent.html")
        probe.wait_event("ready", PAGE_TIMEOUT)
        self.report("prevent", PAGE_TIMEOUT)
        probe.window()

        config.write_text('Gdk/WindowScalingFactor 2\nNet/ThemeName "Adwaita-dark"\n')
        settings.send_signal(signal.SIGHUP)
        found = probe.wait_events({"scale-changed", "theme-changed"})
        self.assertEqual(found["scale-changed"]["scale"], 2)
        # Twice the logical size (which the window manager may have shrunk to
        # fit 2560x1640 into the 1920x1080 screen, not below the minimum).
        width, height = found["scale-changed"]["size"]
        self.assertEqual((width % 2, height % 2), (0, 0))
        self.assertGreaterEqual((width, height), (1800, 1280))
        self.assertEqual(found["theme-changed"]["theme"], "dark")

        probe.process.send_signal(signal.SIGTERM)
        self.assertEqual(probe.wait_exit(), 0)

    # The drag source puts its window at the screen's corner, and the drag
    # starts there: only where the program places its windows itself.
    @unittest.skipUnless(DRAG_SOURCE and os.path.exists(DRAG_SOURCE), "ORVELIN_DRAG_SOURCE is not set")
    @needs(INPUT, SCREEN_POSITIONS)
    def test_file_drop_reaches_the_window_not_the_page(self):
        files = []
        for name in ("first file.txt", "second.txt"):
            path = os.path.join(tempfile.gettempdir(), "orvelin-drop-" + name)
            with open(path, "w") as f:
                f.write("x")
            self.addCleanup(os.unlink, path)
            files.append(path)

        probe = self.start_probe("page.html")
        probe.wait_event("ready", PAGE_TIMEOUT)
        self.report("results", PAGE_TIMEOUT)
        g = self.session.geometry(probe.window())
        x, y = g.x, g.y

        source = subprocess.Popen([DRAG_SOURCE] + files, env=self.session.env(), stdout=subprocess.PIPE,
                                  stderr=subprocess.DEVNULL, text=True)
        self.addCleanup(lambda: (source.kill(), source.wait(), source.stdout.close()))
        self.assertEqual(source.stdout.readline().strip(), "ready")

        def drag(path_points, release=True):
            session = self.session
            session.move_pointer(100, 100)
            session.mouse_button(1, True)
            for px, py in path_points:
                session.move_pointer(px, py)
                time.sleep(0.15)
            if release:
                session.mouse_button(1, False)
            # A drag released outside any target slides back before the next can start.
            time.sleep(1.5)

        inside = [(120, 120), (150, 150), (x + 200, y + 200), (x + 300, y + 250), (x + 310, y + 260)]
        # First drag: in, then back out over the source, released there.
        drag(inside + [(100, 100), (90, 90)])
        enter = probe.wait_event("drag-enter")
        self.assertEqual(enter["paths"], files)
        probe.wait_event("drag-over")
        probe.wait_event("drag-leave")

        # Second drag: dropped on the web view.
        drag(inside)
        self.assertEqual(probe.wait_event("drag-enter")["paths"], files)
        drop = probe.wait_event("drag-drop")
        self.assertEqual(drop["paths"], files)
        self.assertEqual((drop["x"], drop["y"]), (310, 260))
        later = probe.collect(1.5)
        self.assertFalse(any(e.get("event") == "drag-leave" for e in later), later)
        self.assertEqual([i for i in self.server.take_reports() if i.get("name") == "page-drag"], [])

        probe.process.send_signal(signal.SIGTERM)
        self.assertEqual(probe.wait_exit(), 0)


if __name__ == "__main__":
    unittest.main()
