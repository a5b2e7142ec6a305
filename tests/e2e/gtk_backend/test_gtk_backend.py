"""End-to-end checks of the GTK back end under Xvfb and openbox.

The probe program (probe.cpp) stands in for the application: it opens the
main window on a page served here from loopback and prints every event the
back end reports as one JSON object per line. Each test starts its own probe;
the X server and window manager are shared by the test class. Every wait is
bounded.
"""

import http.server
import json
import os
import queue
import shutil
import signal
import subprocess
import tempfile
import threading
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
PROBE = os.environ.get("ORVELIN_GTK_PROBE", "")
XCLOSE = os.environ.get("ORVELIN_XCLOSE", "")
DRAG_SOURCE = os.environ.get("ORVELIN_DRAG_SOURCE", "")

PAGE_TIMEOUT = 90  # the web process starts slowly on a loaded machine
EVENT_TIMEOUT = 20


def wait_until(predicate, timeout, interval=0.1):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = predicate()
        if value:
            return value
        time.sleep(interval)
    return predicate()


def descendants(root, name):
    """Process ids below `root` whose command name is `name` (as /proc shows it)."""
    children = {}
    names = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as f:
                stat = f.read()
        except OSError:
            continue
        pid = int(entry)
        names[pid] = stat[stat.index("(") + 1:stat.rindex(")")]
        ppid = int(stat[stat.rindex(")") + 2:].split()[1])
        children.setdefault(ppid, []).append(pid)
    found, pending = [], [root]
    while pending:
        for child in children.get(pending.pop(), []):
            if names.get(child) == name:
                found.append(child)
            pending.append(child)
    return found


class Desktop:
    """Xvfb on a free display number, with openbox as window manager."""

    def __init__(self):
        read_fd, write_fd = os.pipe()
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "1920x1080x24", "-nolisten", "tcp"],
            pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_fd)
        with os.fdopen(read_fd) as pipe:
            number = pipe.readline().strip()
        if not number:
            self.xvfb.kill()
            raise RuntimeError("Xvfb did not report a display number")
        self.display = ":" + number
        self.env = dict(os.environ, DISPLAY=self.display)
        self.env.pop("WAYLAND_DISPLAY", None)
        self.openbox = subprocess.Popen(["openbox"], env=self.env, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
        # openbox owns the WM_S0 selection once it manages the screen.
        wait_until(lambda: self.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"]).find("window id") >= 0, 10)

    def run(self, args, check=False):
        result = subprocess.run(args, env=self.env, capture_output=True, text=True, timeout=20)
        if check and result.returncode != 0:
            raise RuntimeError("%s failed: %s" % (args, result.stderr))
        return result.stdout

    def stop(self):
        for process in (self.openbox, self.xvfb):
            process.terminate()
            try:
                process.wait(10)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()


class PageServer:
    """Serves this directory on an ephemeral loopback port and collects the
    pages' reports (POST /report with {name, value})."""

    def __init__(self):
        self.reports = queue.Queue()
        reports = self.reports

        class Handler(http.server.SimpleHTTPRequestHandler):
            def __init__(self, *args, **kwargs):
                super().__init__(*args, directory=HERE, **kwargs)

            def do_POST(self):
                length = int(self.headers.get("Content-Length", 0))
                body = self.rfile.read(length)
                self.send_response(200)
                self.send_header("Content-Length", "0")
                self.end_headers()
                try:
                    reports.put(json.loads(body))
                except ValueError:
                    reports.put({"name": "unparsable", "value": body.decode(errors="replace")})

            def log_message(self, *args):
                pass

        class Server(http.server.ThreadingHTTPServer):
            def handle_error(self, request, client_address):
                pass  # a cancelled download closes its connection early; that is expected

        self.server = Server(("127.0.0.1", 0), Handler)
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()
        self.origin = "http://127.0.0.1:%d" % self.server.server_address[1]

    def report(self, name, timeout):
        deadline = time.monotonic() + timeout
        while True:
            remaining = deadline - time.monotonic()
            if remaining <= 0:
                raise AssertionError("no report %r within %ss" % (name, timeout))
            try:
                item = self.reports.get(timeout=remaining)
            except queue.Empty:
                continue
            if item.get("name") == name:
                return item.get("value")
            if item.get("name") == "error":
                raise AssertionError("page failed: %s" % item.get("value"))

    def drain(self):
        items = []
        while True:
            try:
                items.append(self.reports.get_nowait())
            except queue.Empty:
                return items

    def stop(self):
        self.server.shutdown()
        self.server.server_close()


class Probe:
    def __init__(self, desktop, url, data_dir=None, env=None):
        self.desktop = desktop
        self.own_data_dir = data_dir is None
        self.data_dir = data_dir or tempfile.mkdtemp(prefix="orvelin-probe-")
        self.stderr_path = os.path.join(self.data_dir, "stderr-%d" % time.monotonic_ns())
        self.events = queue.Queue()
        self.seen = []
        with open(self.stderr_path, "wb") as stderr:
            self.process = subprocess.Popen([PROBE, url, self.data_dir], env=dict(desktop.env, **(env or {})),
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

    def window_id(self):
        """The mapped, largest window titled "Orvelin" (GTK's leader window is 10x10)."""
        def find():
            ids = self.desktop.run(["xdotool", "search", "--onlyvisible", "--name", "^Orvelin$"]).split()
            best = None
            for wid in ids:
                geometry = self.geometry(wid)
                if geometry and (best is None or geometry[2] * geometry[3] > best[1]):
                    best = (wid, geometry[2] * geometry[3])
            return best and best[0]
        wid = wait_until(find, EVENT_TIMEOUT)
        if not wid:
            raise AssertionError("the window did not appear")
        return wid

    def geometry(self, wid):
        """(x, y, width, height) of the client window, from xwininfo."""
        text = self.desktop.run(["xwininfo", "-id", str(wid)])
        values = {}
        for line in text.splitlines():
            line = line.strip()
            for key in ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height"):
                if line.startswith(key + ":"):
                    values[key] = int(line.split(":")[1])
        if len(values) != 4:
            return None
        return (values["Absolute upper-left X"], values["Absolute upper-left Y"], values["Width"], values["Height"])

    def wait_exit(self, timeout=EVENT_TIMEOUT):
        return self.process.wait(timeout)

    def stderr(self):
        with open(self.stderr_path, "rb") as f:
            return f.read()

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
        cls.desktop = Desktop()
        cls.server = PageServer()

    @classmethod
    def tearDownClass(cls):
        cls.server.stop()
        cls.desktop.stop()

    def start_probe(self, page, data_dir=None, env=None):
        self.server.drain()
        probe = Probe(self.desktop, self.server.origin + "/" + page, data_dir, env)
        self.addCleanup(probe.stop)
        return probe

    def close_like_the_window_manager(self, probe):
        wid = probe.window_id()
        self.desktop.run([XCLOSE, wid], check=True)

    def test_page_bridge_scheme_and_policies(self):
        probe = self.start_probe("page.html")
        ready = probe.wait_event("ready", PAGE_TIMEOUT)
        self.assertEqual(ready["os"], "linux")
        self.assertEqual(ready["monitors"][0]["size"], [1920, 1080])
        self.assertEqual(ready["monitors"][0]["scale"], 1)
        r = self.server.report("results", PAGE_TIMEOUT)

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
        # Live queries: centred on the 1920x1080 work area, title kept.
        state = r["state"]
        self.assertEqual(state["title"], "Orvelin")
        self.assertEqual(state["innerSize"], [1280, 820])
        self.assertEqual(state["webviewPosition"], [0, 0])
        self.assertEqual(state["webviewSize"], [1280, 820])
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

    def test_resize_move_and_minimum_size(self):
        probe = self.start_probe("prevent.html")
        probe.wait_event("ready", PAGE_TIMEOUT)
        self.server.report("prevent", PAGE_TIMEOUT)
        wid = probe.window_id()

        self.desktop.run(["xdotool", "windowsize", wid, "1000", "700"], check=True)
        probe.wait_event("resized", where=lambda e: e["size"] == [1000, 700])

        # An interactive resize (openbox: Alt + right-button drag from near the
        # bottom-right corner) far below the minimum: the window manager
        # follows the size hints and stops at 900x640.
        x, y, width, height = probe.geometry(wid)
        run = self.desktop.run
        run(["xdotool", "mousemove", str(x + width - 20), str(y + height - 20)], check=True)
        run(["xdotool", "keydown", "alt"], check=True)
        run(["xdotool", "mousedown", "3"], check=True)
        for step in range(1, 6):
            run(["xdotool", "mousemove", str(x + width - 20 - step * 150), str(y + height - 20 - step * 100)],
                check=True)
            time.sleep(0.15)
        run(["xdotool", "mouseup", "3"], check=True)
        run(["xdotool", "keyup", "alt"], check=True)
        smallest = probe.wait_event("resized", where=lambda e: e["size"] == [900, 640])
        events = probe.collect(1)
        for e in [smallest] + events:
            if e.get("event") == "resized":
                self.assertGreaterEqual(e["size"][0], 900)
                self.assertGreaterEqual(e["size"][1], 640)
        self.assertEqual(probe.geometry(wid)[2:], (900, 640))

        self.desktop.run(["xdotool", "windowmove", wid, "100", "80"], check=True)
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
            seen.append(self.server.report("storage", PAGE_TIMEOUT))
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
        self.server.report("prevent", PAGE_TIMEOUT)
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
        self.server.report("prevent", PAGE_TIMEOUT)
        web_processes = descendants(probe.process.pid, "WebKitWebProces")
        self.assertTrue(web_processes)
        for pid in web_processes:
            os.kill(pid, signal.SIGKILL)
        # The page runs again: its report comes a second time.
        self.server.report("prevent", PAGE_TIMEOUT)
        probe.process.send_signal(signal.SIGTERM)
        self.assertEqual(probe.wait_exit(), 0)

    @unittest.skipUnless(shutil.which("xsettingsd"), "xsettingsd is not installed")
    def test_scale_and_theme_changes(self):
        config = tempfile.NamedTemporaryFile("w", suffix=".conf", delete=False)
        self.addCleanup(os.unlink, config.name)
        config.write('Gdk/WindowScalingFactor 1\nNet/ThemeName "Adwaita"\n')
        config.close()
        settings = subprocess.Popen(["xsettingsd", "-c", config.name], env=self.desktop.env,
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(lambda: (settings.terminate(), settings.wait(10)))
        time.sleep(0.5)

        probe = self.start_probe("prevent.html")
        probe.wait_event("ready", PAGE_TIMEOUT)
        self.server.report("prevent", PAGE_TIMEOUT)
        probe.window_id()

        with open(config.name, "w") as f:
            f.write('Gdk/WindowScalingFactor 2\nNet/ThemeName "Adwaita-dark"\n')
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

    @unittest.skipUnless(DRAG_SOURCE and os.path.exists(DRAG_SOURCE), "ORVELIN_DRAG_SOURCE is not set")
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
        self.server.report("results", PAGE_TIMEOUT)
        wid = probe.window_id()
        x, y, width, height = probe.geometry(wid)

        source = subprocess.Popen([DRAG_SOURCE] + files, env=self.desktop.env, stdout=subprocess.PIPE,
                                  stderr=subprocess.DEVNULL, text=True)
        self.addCleanup(lambda: (source.kill(), source.wait(), source.stdout.close()))
        self.assertEqual(source.stdout.readline().strip(), "ready")

        def drag(path_points, release=True):
            run = self.desktop.run
            run(["xdotool", "mousemove", "100", "100"], check=True)
            run(["xdotool", "mousedown", "1"], check=True)
            for px, py in path_points:
                run(["xdotool", "mousemove", str(px), str(py)], check=True)
                time.sleep(0.15)
            if release:
                run(["xdotool", "mouseup", "1"], check=True)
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
        self.assertEqual([i for i in self.server.drain() if i.get("name") == "page-drag"], [])

        probe.process.send_signal(signal.SIGTERM)
        self.assertEqual(probe.wait_exit(), 0)


if __name__ == "__main__":
    unittest.main()
