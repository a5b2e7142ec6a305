"""The end-to-end harness: a desktop session, a loopback page server and the program.

Everything here is bounded: every wait takes a timeout and raises
``TimeoutError`` (or fails the test) when it runs out, and every process that
a context manager starts is ended when the block is left, whatever happened.

Typical use::

    with make_session() as session, PageServer(APP_PORT) as server:
        server.set_page("/", html_page(script="report({hello: 1})"))
        with App(session) as app:
            window = app.wait_window()
            server.wait_report("hello")
            app.close(window)
            assert app.wait_exit() == 0

The session is the one ORVELIN_E2E_SESSION names (sessions/: x11, the
default, is Xvfb with openbox; weston, mutter and sway are Wayland
compositors, each headless). A session owns every step that depends on the
window system; ``App`` asks it for them and never knows which one it is in.
Each session declares what it can do (sessions/base.py: input, maximize,
resize, window geometry, screen positions, pixels, ...), and a test that
needs one of those says so with ``needs(...)`` (or ``needs_input``,
``needs_maximize``): it is skipped where the session lacks it. A step a
session cannot take raises ``unittest.SkipTest`` as well.

Python's standard library only; the tools each session runs are listed in
its class.
"""

from __future__ import annotations

import errno
import fcntl
import http.server
import json
import os
import re
import signal
import socketserver
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import urllib.parse
from dataclasses import dataclass, field
from pathlib import Path
from typing import Callable, Iterable, Optional, Union

import sessions
from accessibility import AccessibilityTree
from processes import (descendants, peak_rss_kib, process_name, run_tool, start_time,  # noqa: F401
                       stop_process, wait_until)
from sessions.base import (GEOMETRY, INPUT, LIVE_SETTINGS, MAXIMIZE, MINIMIZE,  # noqa: F401
                           OUTPUT_SCALE, PIXELS, PROTOCOL_LOG, RESIZE, SCREEN_POSITIONS,
                           UNMANAGED, X_DISPLAY, Geometry, Session)
from sessions.x11 import X11Session, window_geometry, window_title, xclose_binary  # noqa: F401

HERE = Path(__file__).resolve().parent

# The address the e2e build of the program loads, and a second origin on the
# next port. CTest passes the build's port; 47801 is what scripts/test.sh uses.
APP_PORT = int(os.environ.get("ORVELIN_E2E_PORT", "47801"))
OTHER_PORT = APP_PORT + 1
APP_URL = f"http://127.0.0.1:{APP_PORT}/"
OTHER_URL = f"http://127.0.0.1:{OTHER_PORT}/"

# The session class of this run, and its name (for messages: tests ask what
# a session can do, never which one it is).
SESSION_CLASS: type[Session] = sessions.current()
SESSION = SESSION_CLASS.name


def needs(*capabilities: str):
    """Skips a test (or a test class) where this run's session lacks one of
    ``capabilities`` (the constants of sessions/base.py)."""
    missing = [c for c in capabilities if c not in SESSION_CLASS.capabilities]
    return unittest.skipIf(bool(missing), SESSION_CLASS.lacks(" and ".join(missing)))


# For tests that press keys or click (App.key, App.click, App.button_down...).
needs_input = needs(INPUT)
# For tests that maximize the window.
needs_maximize = needs(MAXIMIZE)
# For tests that run X tools (xprop, xwininfo, xsettingsd, xdotool) themselves
# or need an X display's other traits; each says why beside it. (The name is
# older than needs(): needs(X_DISPLAY) says the same.)
x11_only = needs(X_DISPLAY)


def make_session(window_manager: bool = True, scale: int = 1) -> Session:
    """This run's session, not started yet (``with make_session() as session``).
    ``window_manager`` False asks for a display without one, ``scale`` for an
    output at that scale; a session that has neither raises SkipTest."""
    return SESSION_CLASS(window_manager=window_manager, scale=scale)


# Names of earlier versions of this harness, for tests written against them.
Display = X11Session
make_display = make_session

# A web process that is ended while it still registers with the accessibility
# bus (the program was interrupted right after the page loaded, on a busy
# machine) says so on standard error: the engine's line, not the program's.
# Ended a moment later, it may have begun its next warning: only that
# warning's opening newline is there, at the very end.
ENDING_ENGINE_NOISE = re.compile(
    r"^\n?[^\n]*Failed to get atspi registered event listeners: The connection is closed\n"
    r"(?:\n\Z)?", re.M)
# A sandboxed web process whose bus connection closes while it still
# authenticates (seen on a loaded machine) says so in GLib's words.
SANDBOX_ENGINE_NOISE = re.compile(
    r"^\n?(?:\*\* )?\(process:\d+\): [^\n]*Error writing credentials to socket: [^\n]*\n", re.M)



def engine_noise_removed(stderr: str, session: Session) -> str:
    """A program's standard error without what the engine prints only in the
    test session (the session's ``stderr_noise``) and without the engine's
    lines of ENDING_ENGINE_NOISE and SANDBOX_ENGINE_NOISE: what is left is the
    program's own."""
    text = SANDBOX_ENGINE_NOISE.sub("", ENDING_ENGINE_NOISE.sub("", stderr))
    if session.stderr_noise is not None:
        text = session.stderr_noise.sub("", text)
    return text


WINDOW_TITLE = "Orvelin"
# Inner (client) size of the main window at start and its minimum, in pixels at scale 1.
INITIAL_SIZE = (1280, 820)
MINIMUM_SIZE = (900, 640)

# The roles of a program's processes: its own process, the engine's web and
# network processes, and any other helper (bwrap, for one).
PROCESS_ROLES = ["ui", "web", "network", "other"]


# --------------------------------------------------------------------------
# Loopback page server
# --------------------------------------------------------------------------

@dataclass
class Page:
    body: bytes
    content_type: str = "text/html; charset=utf-8"
    headers: dict = field(default_factory=dict)
    status: int = 200


@dataclass
class Request:
    method: str
    path: str          # without the query
    query: str
    headers: dict
    time: float        # time.monotonic() on arrival


@dataclass
class Report:
    data: dict
    path: str          # the page that sent it (Referer path), when known
    time: float        # time.monotonic() on arrival


REPORT_PATH = "/report"


class PageServer:
    """A threaded HTTP server on 127.0.0.1:<port> serving pages that the test
    sets (port 0: a free port, chosen when the server starts).

    ``set_page(path, body, ...)`` adds a page; other paths answer 404. A POST to
    /report with a JSON body queues a report; ``wait_report`` takes them out.
    Every request is recorded (``requests``, ``requested``, ``wait_request``).
    """

    def __init__(self, port: int = APP_PORT, host: str = "127.0.0.1", port_timeout: float = 90.0):
        self.host, self.port = host, port
        self.port_timeout = port_timeout
        self._port_lock = None
        self.pages: dict[str, Page] = {}
        self.requests: list[Request] = []
        self._reports: list[Report] = []
        self._cond = threading.Condition()
        self._server: Optional[socketserver.TCPServer] = None
        self._thread: Optional[threading.Thread] = None

    @property
    def origin(self) -> str:
        return f"http://{self.host}:{self.port}"

    def url(self, path: str = "/") -> str:
        return self.origin + path

    def set_page(self, path: str, body: Union[str, bytes], content_type: str = "text/html; charset=utf-8",
                 headers: Optional[dict] = None, status: int = 200) -> None:
        if isinstance(body, str):
            body = body.encode("utf-8")
        with self._cond:
            self.pages[path] = Page(body, content_type, dict(headers or {}), status)

    def _lock_port(self) -> None:
        """Waits (bounded) until no other harness process serves this port in
        this network.

        The program loads a fixed URL, so two test processes serving the same
        port at once would answer each other's program. Each server holds an
        advisory lock on the port while it runs; a test waits for its turn.
        A test process in a network of its own (tools/own_network.py, as
        ctest runs them) has a loopback of its own, and a lock of its own.
        """
        try:
            network = os.readlink("/proc/self/ns/net").strip("net:[]")
        except OSError:
            network = "host"
        path = Path(tempfile.gettempdir()) / f"orvelin-e2e-port-{self.port}-{network}.lock"
        lock = open(path, "a")
        deadline = time.monotonic() + self.port_timeout
        while True:
            try:
                fcntl.flock(lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
                break
            except BlockingIOError:
                if time.monotonic() >= deadline:
                    lock.close()
                    raise TimeoutError(f"port {self.port} stayed busy (another test run?) "
                                       f"for {self.port_timeout:g} s") from None
                time.sleep(0.2)
        self._port_lock = lock

    def _bind(self, server_class, handler_class):
        # Something outside the harness may still hold the port briefly: retry for a while.
        deadline = time.monotonic() + 10.0
        while True:
            try:
                return server_class((self.host, self.port), handler_class)
            except OSError as error:
                if error.errno != errno.EADDRINUSE or time.monotonic() >= deadline:
                    raise
                time.sleep(0.2)

    def __enter__(self) -> "PageServer":
        if self.port:  # port 0: any free port, which is this server's alone
            self._lock_port()
        try:
            return self._start()
        except BaseException:
            self.__exit__(None, None, None)
            raise

    def _start(self) -> "PageServer":
        server = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def log_message(self, *args):  # keep the test output clean
                pass

            def _record(self) -> Request:
                parts = urllib.parse.urlsplit(self.path)
                request = Request(self.command, parts.path, parts.query, dict(self.headers.items()),
                                  time.monotonic())
                with server._cond:
                    server.requests.append(request)
                    server._cond.notify_all()
                return request

            def _send(self, status: int, body: bytes = b"", content_type: Optional[str] = None,
                      headers: Optional[dict] = None) -> None:
                self.send_response(status)
                if content_type:
                    self.send_header("Content-Type", content_type)
                self.send_header("Content-Length", str(len(body)))
                self.send_header("Cache-Control", "no-store")
                for key, value in (headers or {}).items():
                    self.send_header(key, value)
                self.end_headers()
                if self.command != "HEAD":
                    self.wfile.write(body)

            def do_GET(self):
                request = self._record()
                with server._cond:
                    page = server.pages.get(request.path)
                if page is None:
                    self._send(404, b"not found", "text/plain")
                else:
                    self._send(page.status, page.body, page.content_type, page.headers)

            do_HEAD = do_GET

            def do_OPTIONS(self):
                self._record()
                self._send(204, headers={"Access-Control-Allow-Origin": "*",
                                         "Access-Control-Allow-Methods": "GET, POST",
                                         "Access-Control-Allow-Headers": "*"})

            def do_POST(self):
                request = self._record()
                length = int(self.headers.get("Content-Length") or 0)
                body = self.rfile.read(length) if length else b""
                if request.path != REPORT_PATH:
                    self._send(404, b"not found", "text/plain")
                    return
                try:
                    data = json.loads(body.decode("utf-8") or "null")
                except ValueError:
                    data = {"unparsable": body.decode("utf-8", "replace")}
                if not isinstance(data, dict):
                    data = {"value": data}
                referer = urllib.parse.urlsplit(self.headers.get("Referer", "")).path
                with server._cond:
                    server._reports.append(Report(data, referer, request.time))
                    server._cond.notify_all()
                self._send(204, headers={"Access-Control-Allow-Origin": "*"})

        class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
            allow_reuse_address = True
            daemon_threads = True

            def handle_error(self, request, client_address):
                # A client that goes away mid-answer (a cancelled download, a
                # killed web process) is expected here, not an error of the test.
                if not isinstance(sys.exc_info()[1], ConnectionError):
                    super().handle_error(request, client_address)

        self._server = self._bind(Server, Handler)
        self.port = self._server.server_address[1]
        self._thread = threading.Thread(target=self._server.serve_forever, name=f"pages:{self.port}",
                                        daemon=True)
        self._thread.start()
        return self

    def __exit__(self, *exc) -> None:
        if self._server is not None:
            self._server.shutdown()
            self._server.server_close()
            self._server = None
        if self._port_lock is not None:
            self._port_lock.close()  # releases the lock
            self._port_lock = None

    # Reports -----------------------------------------------------------------

    def wait_report(self, match: Union[None, str, Callable[[dict], bool]] = None,
                    timeout: float = 20.0) -> dict:
        """Takes out and returns the first queued report that matches.

        ``match`` is None (any report), a key that the report must have, or a
        predicate on the report's data. Reports that do not match stay queued.
        """
        return self.wait_report_entry(match, timeout).data

    def wait_report_entry(self, match: Union[None, str, Callable[[dict], bool]] = None,
                          timeout: float = 20.0) -> Report:
        if match is None:
            predicate = lambda data: True  # noqa: E731
        elif isinstance(match, str):
            predicate = lambda data: match in data  # noqa: E731
        else:
            predicate = match
        deadline = time.monotonic() + timeout
        with self._cond:
            while True:
                for index, report in enumerate(self._reports):
                    if predicate(report.data):
                        return self._reports.pop(index)
                remaining = deadline - time.monotonic()
                if remaining <= 0:
                    seen = [r.data for r in self._reports]
                    raise TimeoutError(f"no report matching {match!r} within {timeout:g} s "
                                       f"(queued: {seen!r})")
                self._cond.wait(remaining)

    def reports(self) -> list[dict]:
        """The reports still queued (not taken by wait_report)."""
        with self._cond:
            return [r.data for r in self._reports]

    def take_reports(self) -> list[dict]:
        """Takes out and returns every report still queued."""
        with self._cond:
            taken, self._reports = [r.data for r in self._reports], []
            return taken

    # Requests ----------------------------------------------------------------

    def requested(self, path: str, method: Optional[str] = None) -> list[Request]:
        with self._cond:
            return [r for r in self.requests
                    if r.path == path and (method is None or r.method == method)]

    def wait_request(self, path: str, timeout: float = 20.0) -> Request:
        deadline = time.monotonic() + timeout
        with self._cond:
            while True:
                for request in self.requests:
                    if request.path == path:
                        return request
                remaining = deadline - time.monotonic()
                if remaining <= 0:
                    raise TimeoutError(f"no request for {path} within {timeout:g} s")
                self._cond.wait(remaining)


# The script every test page starts with: report(data) posts JSON to the page's
# own origin, and each document load posts {"event": "load", ...} once.
REPORT_JS = r"""
window.report = function (data) {
  return fetch('/report', { method: 'POST', body: JSON.stringify(data), keepalive: true })
    .catch(function () {});
};
window.loadId = Math.random().toString(36).slice(2);
addEventListener('load', function () {
  report({ event: 'load', href: location.href, loadId: window.loadId, title: document.title,
           inner: [innerWidth, innerHeight] });
});
"""


def html_page(body: str = "", script: str = "", title: str = "Test page", head: str = "") -> str:
    """A test page: REPORT_JS first, then ``head``, ``body`` and ``script``."""
    return ("<!doctype html><html><head><meta charset=\"utf-8\">"
            f"<title>{title}</title><script>{REPORT_JS}</script>{head}</head>"
            f"<body>{body}<script>{script}</script></body></html>")



# --------------------------------------------------------------------------
# The program
# --------------------------------------------------------------------------

def default_binary() -> str:
    binary = os.environ.get("ORVELIN_BIN")
    if not binary:
        raise RuntimeError("set ORVELIN_BIN to the orvelin program (ctest does)")
    return binary


def scheme_first_binary() -> str:
    """The program built to send page calls to the ipc scheme first (ORVELIN_SCHEME_FIRST_BIN)."""
    binary = os.environ.get("ORVELIN_SCHEME_FIRST_BIN")
    if not binary:
        raise RuntimeError("set ORVELIN_SCHEME_FIRST_BIN to orvelin_scheme_first (ctest does)")
    return binary


class App:
    """Runs the program in a session with a fresh home and XDG directories.

    Standard output and error go to files, read by ``stdout`` / ``stderr``.
    On leaving the block the program and any process it left behind are ended.
    The window steps (finding, geometry, input, closing) are the session's:
    a window is whatever the session names it by.
    """

    def __init__(self, display: Session, binary: Optional[str] = None, args: Iterable[str] = (),
                 window_name: str = WINDOW_TITLE, home: Optional[Union[str, Path]] = None,
                 env: Optional[dict] = None, show_stderr: bool = True):
        self.display = display
        # False where a test makes the program verbose on purpose (WAYLAND_DEBUG).
        self.show_stderr = show_stderr
        self.binary = binary or default_binary()
        self.args = list(args)
        self.window_name = window_name
        self.extra_env = dict(env or {})
        self._own_home: Optional[tempfile.TemporaryDirectory] = None
        self.home = Path(home) if home else None
        self.process: Optional[subprocess.Popen] = None
        self.start_time: Optional[float] = None
        self._out_dir: Optional[tempfile.TemporaryDirectory] = None
        self._known: dict[int, str] = {}  # pid -> start time, of every helper seen
        self._tree: Optional[AccessibilityTree] = None  # once used

    @property
    def session(self) -> Session:
        return self.display

    # Environment ---------------------------------------------------------------

    @staticmethod
    def make_home(home: Path) -> dict:
        """Creates the XDG directories under ``home`` and returns the variables naming them."""
        dirs = {
            "HOME": home,
            "XDG_CONFIG_HOME": home / ".config",
            "XDG_DATA_HOME": home / ".local" / "share",
            "XDG_CACHE_HOME": home / ".cache",
            "XDG_STATE_HOME": home / ".local" / "state",
            "XDG_RUNTIME_DIR": home / "runtime",
            "TMPDIR": home / "tmp",
        }
        for path in dirs.values():
            path.mkdir(parents=True, exist_ok=True)
        os.chmod(dirs["XDG_RUNTIME_DIR"], 0o700)
        downloads = home / "Downloads"
        downloads.mkdir(exist_ok=True)
        (dirs["XDG_CONFIG_HOME"] / "user-dirs.dirs").write_text('XDG_DOWNLOAD_DIR="$HOME/Downloads"\n')
        return {key: str(path) for key, path in dirs.items()}

    def environment(self) -> dict:
        env = dict(os.environ)
        # Nothing of the caller's session leaks in: no scale or theme override, no other bus.
        for key in ("GDK_SCALE", "GDK_DPI_SCALE", "GTK_THEME", "GDK_BACKEND", "XDG_SESSION_TYPE",
                    "XDG_CURRENT_DESKTOP"):
            env.pop(key, None)
        env.update(self.make_home(self.home))
        # After the home: a session may bring the runtime directory that holds its socket.
        return self.display.program_env(env, self.extra_env)

    # Lifetime ------------------------------------------------------------------


    def __enter__(self) -> "App":
        if self.home is None:
            self._own_home = tempfile.TemporaryDirectory(prefix="orvelin-home-",
                                                         ignore_cleanup_errors=True)
            self.home = Path(self._own_home.name)
        self._out_dir = tempfile.TemporaryDirectory(prefix="orvelin-out-")
        out = Path(self._out_dir.name)
        self._stdout = open(out / "stdout", "wb")
        self._stderr = open(out / "stderr", "wb")
        self.start_time = time.monotonic()
        self.process = subprocess.Popen([self.binary, *self.args], env=self.environment(),
                                        stdin=subprocess.DEVNULL, stdout=self._stdout,
                                        stderr=self._stderr, start_new_session=True)
        return self

    def __exit__(self, *exc) -> None:
        try:
            if self.process is not None and self.process.poll() is None:
                self._remember(descendants(self.pid))
                self.process.terminate()
                try:
                    self.process.wait(5)
                except subprocess.TimeoutExpired:
                    self.process.kill()
                    self.process.wait(5)
            self._reap_leftovers()
            if self._tree is not None:
                self._tree.close()
                self._tree = None
            stderr = self.stderr
            if stderr and self.show_stderr:
                # Shown for diagnosis; a normal run prints nothing at all.
                sys.stderr.write(f"--- standard error of {self.binary} ---\n{stderr}\n---\n")
        finally:
            self._stdout.close()
            self._stderr.close()
            if self._out_dir is not None:
                self._out_dir.cleanup()
            if self._own_home is not None:
                self._own_home.cleanup()
                self._own_home = None

    def _reap_leftovers(self) -> None:
        """Ends helper processes of ours that outlived the program.

        Each is ended by its pid, and only if that pid still names the process
        seen before (same start time), never a later process that reused it.
        """
        for pid, started in self._known.items():
            if start_time(pid) == started:
                try:
                    os.kill(pid, signal.SIGKILL)
                except OSError:
                    pass

    def _remember(self, pids: Iterable[int]) -> None:
        for pid in pids:
            started = start_time(pid)
            if started is not None:
                self._known.setdefault(pid, started)

    @property
    def pid(self) -> int:
        return self.process.pid

    def running(self) -> bool:
        return self.process.poll() is None

    def kill_signal(self, sig: int = signal.SIGTERM) -> None:
        self.process.send_signal(sig)

    def wait_exit(self, timeout: float = 20.0) -> int:
        """Waits for the program to end and returns its exit status (-N for signal N)."""
        if self.running():
            self._remember(descendants(self.pid))
        try:
            return self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            raise TimeoutError(f"the program did not exit within {timeout:g} s") from None

    def _read(self, stream) -> str:
        stream.flush()
        return Path(stream.name).read_bytes().decode("utf-8", "replace")

    @property
    def stdout(self) -> str:
        return self._read(self._stdout)

    @property
    def stderr(self) -> str:
        """Standard error, but for what only the engine prints (see engine_noise_removed)."""
        return engine_noise_removed(self.raw_stderr, self.display)

    @property
    def raw_stderr(self) -> str:
        return self._read(self._stderr)

    # Windows -------------------------------------------------------------------

    def pids(self) -> set[int]:
        """The program and every living descendant (the engine's helpers)."""
        return {self.pid, *descendants(self.pid)}

    def windows(self, name: Optional[str] = None) -> list:
        """The program's showing windows titled exactly ``name`` (default: the program's title)."""
        return self.display.windows(self.pids(), name or self.window_name)

    def visible_windows_of_process(self) -> list:
        """Every showing window of the program and its helpers, whatever its title."""
        return self.display.windows(self.pids(), None)

    def wait_window(self, timeout: float = 30.0):
        """The program's window once it shows: the largest showing window
        titled exactly like it."""
        def find():
            self._remember(descendants(self.pid))
            if not self.running():
                raise RuntimeError(f"the program exited with status {self.process.returncode} "
                                   f"before showing its window; stderr: {self.stderr!r}")
            return self.display.main_window(self.pids(), self.window_name)
        return wait_until(find, timeout, interval=0.1, what=f"a window titled {self.window_name!r}")

    def accessible_windows(self, name: Optional[str] = None) -> list:
        """The program's showing top-level objects of the accessibility tree
        (titled ``name`` if given): its windows, dialogs and pop-up menus."""
        try:
            return self.accessibility.windows(self.pids(), name)
        except (RuntimeError, OSError):
            return []  # the accessibility bus is still starting

    _accessible_windows = accessible_windows  # its name in earlier versions

    @property
    def accessibility(self) -> AccessibilityTree:
        """The accessibility tree of the session (opened on first use)."""
        if self._tree is None:
            self._tree = AccessibilityTree(self.display)
        return self._tree

    def geometry(self, window) -> Geometry:
        """Where the program's own surface (menu bar and page, without the
        desktop's frame) is on the screen, and its size."""
        return self.display.geometry(window)

    def title(self, window) -> str:
        return self.display.title(window)

    def resize(self, window, width: int, height: int, settle: float = 5.0) -> Geometry:
        """Asks for a new client size and returns the geometry once it stops changing."""
        self.display.resize(window, width, height)
        return self.wait_geometry_settled(window, settle)

    def wait_geometry_settled(self, window, timeout: float = 5.0, quiet: float = 0.5) -> Geometry:
        """The geometry once it has not changed for ``quiet`` seconds (bounded by ``timeout``)."""
        deadline = time.monotonic() + timeout
        last = self.geometry(window)
        last_change = time.monotonic()
        while time.monotonic() < deadline:
            time.sleep(0.05)
            current = self.geometry(window)
            if (current.width, current.height, current.x, current.y) != \
                    (last.width, last.height, last.x, last.y):
                last, last_change = current, time.monotonic()
            elif time.monotonic() - last_change >= quiet:
                break
        return last

    def activate(self, window) -> None:
        """Raises and focuses the window."""
        self.display.activate(window)

    def on_screen(self, window, x: int, y: int) -> tuple[int, int]:
        """A point of the accessibility tree (its "screen" coordinates) on the screen."""
        return self.display.on_screen(window, x, y)

    def point_at(self, window, x: Optional[int] = None, y: Optional[int] = None) -> None:
        """Moves the pointer to (x, y) in the window, by default its centre."""
        g = self.geometry(window)
        x = g.width // 2 if x is None else x
        y = g.height // 2 if y is None else y
        self.display.move_pointer(g.x + x, g.y + y)

    def click(self, window, x: Optional[int] = None, y: Optional[int] = None,
              button: int = 1) -> None:
        """A real click at (x, y) in the window, by default its centre."""
        self.point_at(window, x, y)
        self.display.mouse_button(button, True)
        self.display.mouse_button(button, False)

    def double_click(self, window, x: int, y: int, button: int = 1) -> None:
        """Two clicks 80 ms apart at (x, y) in the window: a double click."""
        self.point_at(window, x, y)
        self.display.double_click(button)

    def button_down(self, window, x: int, y: int, button: int = 1) -> None:
        """Presses a mouse button at (x, y) in the window and keeps it down."""
        self.point_at(window, x, y)
        self.display.mouse_button(button, True)

    def button_up(self, button: int = 1) -> None:
        """Releases a mouse button wherever the pointer is."""
        self.display.mouse_button(button, False)

    def key(self, window, *keys: str) -> None:
        """Real key presses after focusing the window, e.g. key(w, "ctrl+c")."""
        self.activate(window)
        self.display.press(*keys)

    def send_away(self, window) -> None:
        """Takes the window out of the user's sight as the desktop does, so that
        it loses the focus; ``activate`` brings it back."""
        self.display.send_away(window)

    def close(self, window=None) -> None:
        """Asks the window to close as a user does with the desktop's close button."""
        self.display.close(self.wait_window() if window is None else window)

    def screenshot(self, path: Union[str, Path]) -> Path:
        return self.display.screenshot(path)

    def window_pixels(self, window) -> tuple[int, int, bytes]:
        """What the window's client area shows now: (width, height, RGB bytes, rows top down)."""
        return self.display.window_pixels(window)

    # Processes -----------------------------------------------------------------

    def process_tree(self) -> list[tuple[int, str]]:
        """(pid, program name) of the program and every descendant, the program first."""
        pids = [self.pid, *descendants(self.pid)]
        self._remember(pids[1:])
        return [(pid, process_name(pid)) for pid in pids]

    def pids_named(self, name: str) -> list[int]:
        return [pid for pid, program in self.process_tree() if program == name]

    def web_process_pids(self) -> list[int]:
        return self.pids_named("WebKitWebProcess")

    def network_process_pids(self) -> list[int]:
        return self.pids_named("WebKitNetworkProcess")

    def kill_web_processes(self) -> list[int]:
        """Ends the program's web processes with SIGKILL, as a crash would;
        their pids."""
        pids = self.web_process_pids()
        for pid in pids:
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        return pids

    def wait_web_process(self, timeout: float = 20.0) -> list[int]:
        return wait_until(self.web_process_pids, timeout, what="a WebKitWebProcess")

    def process_roles(self) -> list[tuple[str, int]]:
        """(role, pid) of the program and every descendant, roles as in PROCESS_ROLES."""
        return [("ui" if pid == self.pid else
                 "web" if name == "WebKitWebProcess" else
                 "network" if name == "WebKitNetworkProcess" else "other", pid)
                for pid, name in self.process_tree()]

    def peak_rss(self) -> dict[str, int]:
        """VmHWM in KiB per role (summed over processes)."""
        roles = dict.fromkeys(PROCESS_ROLES, 0)
        for role, pid in self.process_roles():
            kib = peak_rss_kib(pid)
            if kib is not None:
                roles[role] += kib
        return roles


def files_under(root: Union[str, Path]) -> set[str]:
    """Relative paths of every file under ``root`` (directories left out)."""
    root = Path(root)
    return {str(p.relative_to(root)) for p in root.rglob("*") if p.is_file() or p.is_symlink()}


# --------------------------------------------------------------------------
# Test case base
# --------------------------------------------------------------------------

def is_load(data: dict) -> bool:
    return data.get("event") == "load"


class AppTestCase(unittest.TestCase):
    """One session per test class (its ``display``); per test a page server
    on the app's port and helpers that start the program with a fresh home.

    ``window_manager = False`` asks for a display without a window manager
    and ``output_scale`` for an output at that scale: a class whose session
    cannot have them is skipped."""

    window_manager = True
    output_scale = 1
    window_timeout = 30.0
    report_timeout = 20.0

    @classmethod
    def setUpClass(cls):
        cls.display = make_session(window_manager=cls.window_manager, scale=cls.output_scale)
        cls.display.__enter__()

    @classmethod
    def tearDownClass(cls):
        cls.display.__exit__(None, None, None)

    def setUp(self):
        self.server = self.enter(PageServer(APP_PORT))

    def enter(self, context):
        """Enters a context manager and leaves it when the test ends."""
        value = context.__enter__()
        self.addCleanup(context.__exit__, None, None, None)
        return value

    def start_xsettings(self, settings: str) -> tuple[Path, subprocess.Popen]:
        """Starts a settings daemon in the session with ``settings`` (xsettingsd's
        text) until the test ends; returns its config file and process:
        rewrite the file and send the process SIGHUP to change a setting while
        the program runs."""
        directory = self.enter(tempfile.TemporaryDirectory(prefix="orvelin-settings-"))
        config, daemon = self.display.start_settings(settings, Path(directory))

        def stop():
            daemon.terminate()
            daemon.wait(10)
        self.addCleanup(stop)
        # (start_settings returns once the daemon owns the display's settings.)
        self.assertIsNone(daemon.poll(), "the settings daemon did not start")
        return config, daemon

    def launch(self, page: Optional[str] = None, args: Iterable[str] = (), **kwargs) -> App:
        if page is not None:
            self.server.set_page("/", page)
        app = self.enter(App(self.display, args=args, **kwargs))
        self.__dict__.setdefault("_launched", []).append(app)
        return app

    def end_launches(self) -> None:
        """Ends every launch of this test that still runs (SIGTERM). One
        instance runs per user: a launch while another runs only brings that
        one's window forward, so a table of cases that a failed check left
        running calls this before its next launch."""
        for app in self.__dict__.get("_launched", []):
            if app.running():
                app.kill_signal()
                try:
                    app.wait_exit()
                except TimeoutError:
                    app.process.kill()
                    app.process.wait(5)

    def launch_loaded(self, page: str, args: Iterable[str] = (), **kwargs) -> tuple[App, int, dict]:
        """Starts the program on ``page``; returns it, its window and the page's load report."""
        app = self.launch(page, args, **kwargs)
        window = app.wait_window(self.window_timeout)
        load = self.wait_report(is_load, what="the page's load report")
        return app, window, load

    def wait_report(self, match=None, what: str = "a report from the page",
                    server: Optional[PageServer] = None, timeout: Optional[float] = None) -> dict:
        try:
            return (server or self.server).wait_report(match, timeout or self.report_timeout)
        except TimeoutError as error:
            self.fail(f"{what} never came: {error}")

    def assert_clean_exit(self, app: App, timeout: float = 20.0) -> None:
        """The program ends with status 0 and has printed nothing at all."""
        try:
            status = app.wait_exit(timeout)
        except TimeoutError:
            self.fail(f"the program did not end within {timeout:g} s")
        self.assertEqual(status, 0, f"exit status; stderr: {app.stderr!r}")
        self.assertEqual(app.stdout, "", "standard output of a normal run")
        self.assertEqual(app.stderr, "", f"standard error of a normal run; unfiltered: "
                                         f"{app.raw_stderr!r}")
