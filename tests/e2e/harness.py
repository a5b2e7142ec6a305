"""The end-to-end harness: an X display, a loopback page server and the program.

Everything here is bounded: every wait takes a timeout and raises
``TimeoutError`` (or fails the test) when it runs out, and every process that
a context manager starts is ended when the block is left, whatever happened.

Typical use::

    with Display() as display, PageServer(APP_PORT) as server:
        server.set_page("/", html_page(script="report({hello: 1})"))
        with App(display) as app:
            window = app.wait_window()
            server.wait_report("hello")
            app.close(window)
            assert app.wait_exit() == 0

Python's standard library only; the X tools used are Xvfb, openbox, xdotool,
xwininfo and xprop (x11-utils) and ImageMagick's ``import`` for screenshots.

``ORVELIN_E2E_SESSION=wayland`` runs the same tests in a Wayland session
instead: weston's headless back end as compositor (``WaylandDisplay``). There
is no input and no window query from outside on Wayland, so the harness finds
the window, reads its title and asks it to close through the accessibility
tree, and tests that need X input or X window queries are skipped
(``x11_only``).
"""

from __future__ import annotations

import errno
import fcntl
import http.server
import json
import os
import re
import select
import signal
import socket
import socketserver
import struct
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

from accessibility import AccessibilityTree

HERE = Path(__file__).resolve().parent

# The address the e2e build of the program loads, and a second origin on the
# next port. CTest passes the build's port; 47801 is what scripts/test.sh uses.
APP_PORT = int(os.environ.get("ORVELIN_E2E_PORT", "47801"))
OTHER_PORT = APP_PORT + 1
APP_URL = f"http://127.0.0.1:{APP_PORT}/"
OTHER_URL = f"http://127.0.0.1:{OTHER_PORT}/"

# The desktop session the tests run in:
#   x11      Xvfb and openbox; input by XTEST (xdotool)
#   wayland  weston's headless back end; no input at all
#   mutter   GNOME's compositor, headless; no input from the tests
#   sway     sway's headless back end, with a virtual pointer and keyboard
SESSIONS = ("x11", "wayland", "mutter", "sway")
SESSION = os.environ.get("ORVELIN_E2E_SESSION", "x11")
if SESSION not in SESSIONS:
    raise RuntimeError(f"ORVELIN_E2E_SESSION must be one of {', '.join(SESSIONS)}, not {SESSION!r}")
WAYLAND = SESSION != "x11"
# Whether the tests can press keys and move and press the pointer.
INPUT = SESSION in ("x11", "sway")
# For tests that press keys or click (App.key, App.click, App.button_down...).
needs_input = unittest.skipUnless(
    INPUT, f"needs input, which the {SESSION} session's compositor does not take from the tests")
# For tests that read X windows or settings (xprop, xwininfo, xsettingsd) or
# desktop positions that a Wayland client is never told; each says why beside it.
x11_only = unittest.skipIf(WAYLAND, "needs X window queries or X settings, which Wayland has not")
# For tests that maximize the window: sway tiles windows, and keeps a floating
# one at its size when asked to maximize it.
needs_maximize = unittest.skipIf(SESSION == "sway", "sway never maximizes a window")
# weston's headless back end has no seat (no pointer, no keyboard) and the test
# session has no desktop portal; GTK in the web process says so on standard
# error, which it never does in a desktop session. Those lines (each after an
# empty line) are all that is left out of the program's standard error there.
HEADLESS_WAYLAND_NOISE = re.compile(
    r"^\n?\(WebKitWebProcess:\d+\): Gdk-(?:WARNING|CRITICAL) \*\*: [\d:.]+: "
    r"(?:Failed to read portal settings: [^\n]*|"
    r"gdk_seat_get_keyboard: assertion 'GDK_IS_SEAT \(seat\)' failed)\n", re.M)
# A web process that is ended while it still registers with the accessibility
# bus (the program was interrupted right after the page loaded, on a busy
# machine) says so on standard error: the engine's line, not the program's.
ENDING_ENGINE_NOISE = re.compile(
    r"^\n?[^\n]*Failed to get atspi registered event listeners: The connection is closed\n", re.M)

WINDOW_TITLE = "Orvelin"
# Inner (client) size of the main window at start and its minimum, in pixels at scale 1.
INITIAL_SIZE = (1280, 820)
MINIMUM_SIZE = (900, 640)

# The roles of a program's processes: its own process, the engine's web and
# network processes, and any other helper (bwrap, for one).
PROCESS_ROLES = ["ui", "web", "network", "other"]


def wait_until(condition: Callable[[], object], timeout: float, interval: float = 0.05,
               what: str = "condition"):
    """Calls ``condition`` until it returns a true value, which is returned.

    Raises TimeoutError after ``timeout`` seconds.
    """
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() >= deadline:
            raise TimeoutError(f"timed out after {timeout:g} s waiting for {what}")
        time.sleep(interval)


def run_tool(argv: list[str], env: Optional[dict] = None, timeout: float = 10.0,
         check: bool = False) -> subprocess.CompletedProcess:
    return subprocess.run(argv, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          text=True, timeout=timeout, check=check)


def _stop_process(process: Optional[subprocess.Popen], timeout: float = 5.0) -> None:
    """Ends a process that this harness started: SIGTERM, then SIGKILL."""
    if process is None or process.poll() is not None:
        return
    process.terminate()
    try:
        process.wait(timeout)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait(timeout)


# --------------------------------------------------------------------------
# X display
# --------------------------------------------------------------------------

class Display:
    """A private X server (Xvfb) with an optional window manager (openbox) and,
    as in a desktop session, a private session bus (dbus-daemon).

    Without a session bus GLib would autolaunch one bound to the display, and the
    web process would warn that it cannot reach the accessibility bus: neither
    happens on a user's desktop, so the tests give the program a bus of its own.

    The display number is the first free one from ``first`` on: free means no
    lock file /tmp/.X<N>-lock and no socket /tmp/.X11-unix/X<N>. If Xvfb still
    loses a race for it, the next number is tried.
    """

    wayland = False

    def __init__(self, window_manager: bool = True, session_bus: bool = True, width: int = 1920,
                 height: int = 1080, depth: int = 24, first: int = 90, start_timeout: float = 20.0):
        self.window_manager = window_manager
        self.session_bus = session_bus
        self.bus_address: Optional[str] = None
        self._bus: Optional[subprocess.Popen] = None
        self.width, self.height, self.depth = width, height, depth
        self.first = first
        self.start_timeout = start_timeout
        self.number: Optional[int] = None
        self._xvfb: Optional[subprocess.Popen] = None
        self._wm: Optional[subprocess.Popen] = None
        self._home: Optional[tempfile.TemporaryDirectory] = None

    @property
    def name(self) -> str:
        return f":{self.number}"

    def env(self, base: Optional[dict] = None) -> dict:
        """``base`` (default: this process's environment) with this display and bus."""
        env = dict(os.environ if base is None else base)
        env["DISPLAY"] = self.name
        env.pop("WAYLAND_DISPLAY", None)
        env.pop("DBUS_SESSION_BUS_ADDRESS", None)
        if self.bus_address:
            env["DBUS_SESSION_BUS_ADDRESS"] = self.bus_address
        return env

    def __enter__(self) -> "Display":
        try:
            self._start_server()
            if self.session_bus:
                self._start_bus()
            if self.window_manager:
                self._start_window_manager()
        except BaseException:
            self.__exit__(None, None, None)
            raise
        return self

    def __exit__(self, *exc) -> None:
        _stop_process(self._wm)
        _stop_process(self._bus)
        if self._bus is not None:
            self._bus.stdout.close()
        _stop_process(self._xvfb)
        self._wm = self._bus = self._xvfb = None
        self.bus_address = None
        if self._home is not None:
            self._home.cleanup()
            self._home = None

    @staticmethod
    def _is_free(number: int) -> bool:
        return not (os.path.exists(f"/tmp/.X{number}-lock")
                    or os.path.exists(f"/tmp/.X11-unix/X{number}"))

    def _start_server(self) -> None:
        deadline = time.monotonic() + self.start_timeout
        number = self.first
        while time.monotonic() < deadline and number < self.first + 200:
            if not self._is_free(number):
                number += 1
                continue
            xvfb = subprocess.Popen(
                ["Xvfb", f":{number}", "-screen", "0", f"{self.width}x{self.height}x{self.depth}",
                 "-nolisten", "tcp", "-noreset"],
                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            socket = f"/tmp/.X11-unix/X{number}"
            while time.monotonic() < deadline:
                if xvfb.poll() is not None:
                    break  # lost the race for this number (or failed): try the next
                if os.path.exists(socket) and self._answers(number):
                    self.number, self._xvfb = number, xvfb
                    return
                time.sleep(0.05)
            _stop_process(xvfb)
            number += 1
        raise TimeoutError("could not start Xvfb on a free display")

    @staticmethod
    def _answers(number: int) -> bool:
        env = dict(os.environ, DISPLAY=f":{number}")
        try:
            return run_tool(["xdotool", "getdisplaygeometry"], env=env, timeout=5).returncode == 0
        except subprocess.TimeoutExpired:
            return False

    def _private_dir(self) -> Path:
        """A directory of this display's own (home of openbox, runtime dir of the bus)."""
        if self._home is None:
            self._home = tempfile.TemporaryDirectory(prefix="orvelin-display-",
                                                     ignore_cleanup_errors=True)
        return Path(self._home.name)

    def _runtime_dir(self) -> Path:
        """The session's runtime directory (XDG_RUNTIME_DIR of its services)."""
        runtime = self._private_dir() / "runtime"
        runtime.mkdir(mode=0o700, exist_ok=True)
        return runtime

    def _start_bus(self) -> None:
        runtime = self._runtime_dir()
        env = self.env()
        env["XDG_RUNTIME_DIR"] = str(runtime)  # where services it starts put their sockets
        self._bus = subprocess.Popen(
            ["dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1"],
            env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
            stderr=subprocess.DEVNULL)
        ready, _, _ = select.select([self._bus.stdout], [], [], self.start_timeout)
        line = self._bus.stdout.readline().decode().strip() if ready else ""
        if not line:
            raise TimeoutError("dbus-daemon gave no address")
        self.bus_address = line

    def _start_window_manager(self) -> None:
        # openbox gets a home of its own so that it reads and writes nothing of the user's.
        env = self.env()
        env["HOME"] = str(self._private_dir())
        for key in ("XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME"):
            env.pop(key, None)
        self._wm = subprocess.Popen(["openbox", "--sm-disable"], env=env,
                                    stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                    stderr=subprocess.DEVNULL)
        # A window manager announces itself with _NET_SUPPORTING_WM_CHECK on the root window.
        def managing() -> bool:
            if self._wm.poll() is not None:
                raise RuntimeError("openbox exited at start")
            out = run_tool(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=self.env()).stdout
            return "window id" in out
        wait_until(managing, self.start_timeout, what="openbox to manage the display")

    def screenshot(self, path: Union[str, Path]) -> Path:
        """Saves the whole screen as an image (format from the file name)."""
        path = Path(path)
        run_tool(["import", "-display", self.name, "-window", "root", str(path)],
             env=self.env(), timeout=30, check=True)
        return path

    def screen_pixels(self, x: int, y: int, width: int, height: int) -> bytes:
        """The RGB bytes of a rectangle of the screen, rows top down."""
        out = subprocess.run(["import", "-display", self.name, "-window", "root", "-crop",
                              f"{width}x{height}+{x}+{y}", "-depth", "8", "rgb:-"],
                             env=self.env(), stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                             timeout=30, check=True)
        return out.stdout

    # Input, in screen coordinates (XTEST through xdotool) --------------------

    has_input = True

    def move_pointer(self, x: int, y: int) -> None:
        """Puts the pointer at (x, y) of the screen."""
        env = self.env()
        # "mousemove --sync" waits for the pointer to move, which never happens
        # when it is already there.
        where = run_tool(["xdotool", "getmouselocation", "--shell"], env=env, timeout=10,
                         check=True).stdout
        if f"X={x}\nY={y}\n" not in where:
            run_tool(["xdotool", "mousemove", "--sync", str(x), str(y)], env=env, timeout=10,
                     check=True)

    def mouse_button(self, button: int, pressed: bool) -> None:
        """Presses or releases a mouse button wherever the pointer is."""
        run_tool(["xdotool", "mousedown" if pressed else "mouseup", str(button)], env=self.env(),
                 timeout=10, check=True)

    def press(self, *keys: str) -> None:
        """Keys ("ctrl+w", "Escape", "Down") to whatever holds the keyboard, an
        open menu included."""
        run_tool(["xdotool", "key", "--clearmodifiers", *keys], env=self.env(), timeout=10,
                 check=True)


class WaylandDisplay(Display):
    """A private Wayland compositor: weston's headless back end (one output of
    1920x1080 logical pixels at ``scale``, no input devices), with a private session bus as on a
    desktop. As there, the program shares the session's runtime directory,
    which holds the compositor's socket: the web process's sandbox finds the
    socket only as WAYLAND_DISPLAY inside XDG_RUNTIME_DIR. GDK_BACKEND makes
    GTK use it even if an X display were around.
    """

    wayland = True
    has_input = False

    def __init__(self, width: int = 1920, height: int = 1080, scale: int = 1,
                 start_timeout: float = 20.0):
        super().__init__(window_manager=True, session_bus=True, width=width, height=height,
                         start_timeout=start_timeout)
        self.scale = scale
        self._weston: Optional[subprocess.Popen] = None
        self.socket: Optional[Path] = None

    @property
    def name(self) -> str:
        return str(self.socket)

    def env(self, base: Optional[dict] = None) -> dict:
        env = dict(os.environ if base is None else base)
        env.pop("DISPLAY", None)
        if self.socket is not None:
            env["XDG_RUNTIME_DIR"] = str(self.socket.parent)
            env["WAYLAND_DISPLAY"] = self.socket.name
        env["GDK_BACKEND"] = "wayland"
        env.pop("DBUS_SESSION_BUS_ADDRESS", None)
        if self.bus_address:
            env["DBUS_SESSION_BUS_ADDRESS"] = self.bus_address
        return env

    def _start_server(self) -> None:
        runtime = self._runtime_dir()
        self.socket = runtime / "wayland-orvelin"
        env = dict(os.environ, XDG_RUNTIME_DIR=str(runtime), HOME=str(self._private_dir()))
        for key in ("DISPLAY", "WAYLAND_DISPLAY", "XDG_CONFIG_HOME"):
            env.pop(key, None)
        self._weston = subprocess.Popen(
            ["weston", "--backend=headless-backend.so", f"--socket={self.socket.name}",
             f"--width={self.width}", f"--height={self.height}", f"--scale={self.scale}",
             "--idle-time=0", "--no-config",
             f"--log={self._private_dir() / 'weston.log'}"],
            env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL)

        def listening() -> bool:
            if self._weston.poll() is not None:
                raise RuntimeError(f"weston exited at start with status {self._weston.returncode}")
            if not self.socket.exists():
                return False
            with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as probe:
                return probe.connect_ex(str(self.socket)) == 0
        wait_until(listening, self.start_timeout, what="weston to listen")

    def _start_window_manager(self) -> None:
        pass  # the compositor is the window manager

    def __exit__(self, *exc) -> None:
        _stop_process(self._weston)
        self._weston = None
        super().__exit__(*exc)

    def screenshot(self, path: Union[str, Path]) -> Path:
        raise unittest.SkipTest("no screenshots of weston's headless output")

    def screen_pixels(self, x: int, y: int, width: int, height: int) -> bytes:
        raise unittest.SkipTest(f"no pixels of the {SESSION} session's headless output")

    def _no_input(self, *args, **kwargs) -> None:
        raise unittest.SkipTest(f"the {SESSION} session's compositor takes no input from tests")

    move_pointer = mouse_button = press = _no_input


class MutterDisplay(WaylandDisplay):
    """GNOME's compositor, mutter, headless: one virtual monitor of 1920x1080
    at scale 1, no input devices, and the same private session bus as the
    program (mutter owns its names there, as in a GNOME session). Otherwise as
    under weston: GTK draws the title bar, and the harness reaches the window
    through the accessibility tree."""

    def __init__(self, width: int = 1920, height: int = 1080, scale: int = 1,
                 start_timeout: float = 20.0):
        if scale != 1:
            raise unittest.SkipTest("mutter's virtual monitor is at scale 1 here")
        super().__init__(width=width, height=height, scale=scale, start_timeout=start_timeout)
        self._mutter: Optional[subprocess.Popen] = None

    def __enter__(self) -> "MutterDisplay":
        try:
            # mutter registers itself on the session bus as it starts.
            self._start_bus()
            self.session_bus = False  # started already
            self._start_mutter()
        except BaseException:
            self.__exit__(None, None, None)
            raise
        return self

    def _start_mutter(self) -> None:
        runtime = self._runtime_dir()
        socket_path = runtime / "wayland-orvelin"
        env = dict(os.environ, XDG_RUNTIME_DIR=str(runtime), HOME=str(self._private_dir()),
                   DBUS_SESSION_BUS_ADDRESS=self.bus_address, GSETTINGS_BACKEND="memory")
        for key in ("DISPLAY", "WAYLAND_DISPLAY", "XDG_CONFIG_HOME", "XDG_SESSION_TYPE",
                    "XDG_CURRENT_DESKTOP"):
            env.pop(key, None)
        log = open(self._private_dir() / "mutter.log", "wb")
        try:
            self._mutter = subprocess.Popen(
                ["mutter", "--headless", "--wayland", "--no-x11",
                 "--virtual-monitor", f"{self.width}x{self.height}",
                 "--wayland-display", socket_path.name],
                env=env, stdin=subprocess.DEVNULL, stdout=log, stderr=log)
        finally:
            log.close()

        def listening() -> bool:
            if self._mutter.poll() is not None:
                raise RuntimeError(f"mutter exited at start with status {self._mutter.returncode}")
            if not socket_path.exists():
                return False
            with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as probe:
                return probe.connect_ex(str(socket_path)) == 0
        wait_until(listening, self.start_timeout, what="mutter to listen")
        self.socket = socket_path

    def __exit__(self, *exc) -> None:
        _stop_process(self._mutter)
        self._mutter = None
        super().__exit__(*exc)


class SwayIpc:
    """Requests to sway over its IPC socket (the i3 protocol: a magic string,
    length and type, then JSON)."""

    MAGIC = b"i3-ipc"
    RUN_COMMAND, GET_TREE = 0, 4

    def __init__(self, path: str, timeout: float = 10.0):
        self._socket = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self._socket.settimeout(timeout)
        self._socket.connect(path)

    def close(self) -> None:
        self._socket.close()

    def _exact(self, count: int) -> bytes:
        data = b""
        while len(data) < count:
            chunk = self._socket.recv(count - len(data))
            if not chunk:
                raise ConnectionError("sway closed its IPC connection")
            data += chunk
        return data

    def request(self, kind: int, payload: str = ""):
        data = payload.encode()
        self._socket.sendall(self.MAGIC + struct.pack("<II", len(data), kind) + data)
        length, _ = struct.unpack("<II", self._exact(len(self.MAGIC) + 8)[len(self.MAGIC):])
        return json.loads(self._exact(length))

    def command(self, text: str) -> None:
        """Runs a sway command; a command sway refuses raises RuntimeError."""
        failed = [r for r in self.request(self.RUN_COMMAND, text) if not r.get("success")]
        if failed:
            raise RuntimeError(f"sway refused {text!r}: {failed}")

    def views(self) -> list[dict]:
        """Every client window sway manages, tiled or floating, with its workspace's name."""
        found = []

        def walk(node: dict, workspace: Optional[str]) -> None:
            if node.get("type") == "workspace":
                workspace = node.get("name")
            if node.get("pid") and node.get("type") in ("con", "floating_con"):
                found.append(dict(node, workspace=workspace))
            for child in node.get("nodes", []) + node.get("floating_nodes", []):
                walk(child, workspace)
        walk(self.request(self.GET_TREE), None)
        return found


class SwayDisplay(WaylandDisplay):
    """sway's headless back end with one output (1920x1080 logical pixels at
    ``scale``) and a virtual pointer and keyboard that the harness holds for
    the display's lifetime (tools/wayland_input.py), so the tests press keys
    and click as a person does. sway's IPC gives what X11 tools give
    elsewhere: each window's title, process, focus and geometry, and moves
    focus and sizes.

    Windows float at the size they ask for, as on a stacking desktop, and
    sway draws their title bars (GTK asks it to): the program's own surface
    is its menu bar and page, as an X11 client window is.

    sway refuses to run as root: as root, the harness runs it as the system
    user ORVELIN_E2E_SWAY_USER (default "orvelin-e2e"), creating that user
    when it is missing. The program itself runs as the caller.
    """

    CONFIG = """xwayland disable
output * resolution {width}x{height} position 0 0 scale {scale}
for_window [app_id=".*"] floating enable
"""

    def __init__(self, width: int = 1920, height: int = 1080, scale: int = 1,
                 start_timeout: float = 20.0):
        super().__init__(width=width, height=height, scale=scale, start_timeout=start_timeout)
        self._sway: Optional[subprocess.Popen] = None
        self.ipc: Optional[SwayIpc] = None
        self.input = None  # wayland_input.VirtualInput once sway runs

    has_input = True

    @staticmethod
    def _compositor_user() -> Optional[tuple[int, int]]:
        """(uid, gid) to run sway as, None when the harness is not root."""
        if os.geteuid() != 0:
            return None
        import pwd
        name = os.environ.get("ORVELIN_E2E_SWAY_USER", "orvelin-e2e")
        try:
            entry = pwd.getpwnam(name)
        except KeyError:
            # Another test process may create it at the same moment: look again after.
            run_tool(["useradd", "--system", "--no-create-home", "--home-dir", "/nonexistent",
                      "--shell", "/usr/sbin/nologin", name], timeout=30)
            entry = pwd.getpwnam(name)
        return entry.pw_uid, entry.pw_gid

    def _start_server(self) -> None:
        user = self._compositor_user()
        private = self._private_dir()
        runtime = private / "sway"
        runtime.mkdir(mode=0o700)
        config = private / "sway.conf"
        config.write_text(self.CONFIG.format(width=self.width, height=self.height,
                                             scale=self.scale))
        argv = ["sway", "--config", str(config)]
        if user is not None:
            os.chmod(private, 0o711)  # sway's user passes through to its own directory
            os.chmod(config, 0o644)
            os.chown(runtime, *user)
            argv = ["setpriv", f"--reuid={user[0]}", f"--regid={user[1]}", "--clear-groups",
                    *argv]
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "XDG_RUNTIME_DIR": str(runtime),
               "HOME": str(runtime), "WLR_BACKENDS": "headless", "WLR_LIBINPUT_NO_DEVICES": "1",
               "WLR_RENDERER": "pixman"}
        log = open(private / "sway.log", "wb")
        try:
            self._sway = subprocess.Popen(argv, env=env, stdin=subprocess.DEVNULL, stdout=log,
                                          stderr=log)
        finally:
            log.close()

        def sockets():
            if self._sway.poll() is not None:
                raise RuntimeError(f"sway exited at start with status {self._sway.returncode}; "
                                   f"see {private / 'sway.log'}")
            wayland = [p for p in runtime.glob("wayland-*") if not p.name.endswith(".lock")]
            ipc = list(runtime.glob("sway-ipc.*.sock"))
            return (wayland[0], ipc[0]) if wayland and ipc else None
        wayland, ipc = wait_until(sockets, self.start_timeout, what="sway to listen")
        self.socket = wayland

        def answers() -> bool:
            try:
                self.ipc = SwayIpc(str(ipc))
                self.ipc.views()
                return True
            except OSError:
                if self.ipc is not None:
                    self.ipc.close()
                self.ipc = None
                return False
        wait_until(answers, self.start_timeout, interval=0.1, what="sway's IPC")
        sys.path.insert(0, str(HERE / "tools"))
        from wayland_input import VirtualInput
        self.input = VirtualInput(str(wayland), self.width, self.height)

    def __exit__(self, *exc) -> None:
        if self.input is not None:
            self.input.close()
            self.input = None
        if self.ipc is not None:
            self.ipc.close()
            self.ipc = None
        _stop_process(self._sway)
        self._sway = None
        super().__exit__(*exc)

    # Input -----------------------------------------------------------------------

    def move_pointer(self, x: int, y: int) -> None:
        self.input.move(x, y)

    def mouse_button(self, button: int, pressed: bool) -> None:
        self.input.button(button, pressed)

    def press(self, *keys: str) -> None:
        for combo in keys:
            self.input.key(combo)

    # The screen ------------------------------------------------------------------

    def screen_pixels(self, x: int, y: int, width: int, height: int) -> bytes:
        out = subprocess.run(["grim", "-t", "ppm", "-g", f"{x},{y} {width}x{height}", "-"],
                             env=self.env(), stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                             timeout=30, check=True).stdout
        # A binary PPM: "P6", width, height, maximum, each after blanks, then RGB rows.
        fields, at = [], 0
        while len(fields) < 4:
            while out[at:at + 1].isspace():
                at += 1
            end = at
            while not out[end:end + 1].isspace():
                end += 1
            fields.append(out[at:end])
            at = end
        pixels = out[at + 1:]
        if fields[0] != b"P6" or len(pixels) != width * height * 3:
            raise ValueError(f"grim gave {fields} and {len(pixels)} bytes for {width}x{height}")
        return pixels

    def screenshot(self, path: Union[str, Path]) -> Path:
        path = Path(path)
        run_tool(["grim", str(path)], env=self.env(), timeout=30, check=True)
        return path


def make_display(window_manager: bool = True, scale: int = 1) -> Display:
    """The display of this run's session: Xvfb (with openbox when asked), or
    weston, mutter or sway (with their output at ``scale``; Xvfb's screen is
    always at scale 1)."""
    if SESSION == "wayland":
        return WaylandDisplay(scale=scale)
    if SESSION == "mutter":
        return MutterDisplay(scale=scale)
    if SESSION == "sway":
        return SwayDisplay(scale=scale)
    return Display(window_manager=window_manager)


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
    """A threaded HTTP server on 127.0.0.1:<port> serving pages that the test sets.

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
        """Waits (bounded) until no other harness process on this machine serves this port.

        The program loads a fixed URL, so two test processes serving the same
        port at once would answer each other's program. Each server holds an
        advisory lock on the port while it runs; a test waits for its turn.
        """
        path = Path(tempfile.gettempdir()) / f"orvelin-e2e-port-{self.port}.lock"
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


def xclose_binary() -> str:
    """The WM_DELETE_WINDOW sender: ORVELIN_XCLOSE, or built here from tools/xclose.c."""
    binary = os.environ.get("ORVELIN_XCLOSE")
    if binary:
        return binary
    source = HERE / "tools" / "xclose.c"
    out_dir = Path(tempfile.gettempdir()) / f"orvelin-e2e-tools-{os.getuid()}"
    out_dir.mkdir(mode=0o700, exist_ok=True)
    target = out_dir / "xclose"
    if not target.exists() or target.stat().st_mtime < source.stat().st_mtime:
        temporary = out_dir / f"xclose.{os.getpid()}"
        run_tool(["cc", "-O2", "-o", str(temporary), str(source), "-lX11"], timeout=60, check=True)
        os.replace(temporary, target)
    return str(target)


@dataclass
class Geometry:
    x: int   # absolute position of the client area's top-left corner
    y: int
    width: int
    height: int
    viewable: bool


def window_geometry(display: Display, window: int) -> Geometry:
    out = run_tool(["xwininfo", "-id", str(window)], env=display.env(), check=True).stdout

    def number(label: str) -> int:
        m = re.search(rf"^\s*{re.escape(label)}:\s*(-?\d+)", out, re.M)
        if not m:
            raise ValueError(f"xwininfo gave no {label!r}: {out!r}")
        return int(m.group(1))

    return Geometry(number("Absolute upper-left X"), number("Absolute upper-left Y"),
                    number("Width"), number("Height"), "IsViewable" in out)


def window_title(display: Display, window: int) -> str:
    """The window's _NET_WM_NAME (UTF-8), else its WM_NAME."""
    for prop in ("_NET_WM_NAME", "WM_NAME"):
        out = run_tool(["xprop", "-id", str(window), prop], env=display.env()).stdout
        m = re.search(r'=\s*"(.*)"\s*$', out, re.S)
        if m:
            try:
                return json.loads('"' + m.group(1) + '"')
            except ValueError:
                return m.group(1)
    return ""


def process_name(pid: int) -> str:
    """The base name of a process's program (argv[0], else comm)."""
    try:
        argv0 = Path(f"/proc/{pid}/cmdline").read_bytes().split(b"\0")[0].decode("utf-8", "replace")
        if argv0:
            return os.path.basename(argv0)
        return Path(f"/proc/{pid}/comm").read_text().strip()
    except OSError:
        return ""


def descendants(pid: int) -> list[int]:
    """Every living descendant of ``pid``, parents before children."""
    children: dict[int, list[int]] = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            stat = Path(f"/proc/{entry}/stat").read_text()
        except OSError:
            continue
        # The name in parentheses may hold blanks and parentheses: split after the last ')'.
        ppid = int(stat[stat.rindex(")") + 2:].split()[1])
        children.setdefault(ppid, []).append(int(entry))
    result, todo = [], list(children.get(pid, []))
    while todo:
        child = todo.pop(0)
        result.append(child)
        todo.extend(children.get(child, []))
    return result


def _start_time(pid: int) -> Optional[str]:
    """Field 22 of /proc/<pid>/stat: when the process started, in clock ticks."""
    try:
        stat = Path(f"/proc/{pid}/stat").read_text()
    except OSError:
        return None
    return stat[stat.rindex(")") + 2:].split()[19]


def peak_rss_kib(pid: int) -> Optional[int]:
    """VmHWM (the peak resident set) of a process in KiB, None when it is gone."""
    try:
        for line in Path(f"/proc/{pid}/status").read_text().splitlines():
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    except OSError:
        pass
    return None


class App:
    """Runs the program on a display with a fresh home and XDG directories.

    Standard output and error go to files, read by ``stdout`` / ``stderr``.
    On leaving the block the program and any process it left behind are ended.
    """

    def __init__(self, display: Display, binary: Optional[str] = None, args: Iterable[str] = (),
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
        # After the home: a Wayland session brings the runtime directory that holds its socket.
        env = self.display.env(env)
        env.update(self.extra_env)
        if self.display.wayland and "XDG_RUNTIME_DIR" in self.extra_env:
            # A runtime folder of the test's own does not hold the compositor's
            # socket: the program is told its full path, as a client started
            # outside the session would be.
            env["WAYLAND_DISPLAY"] = str(self.display.socket)
        return env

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
            if _start_time(pid) == started:
                try:
                    os.kill(pid, signal.SIGKILL)
                except OSError:
                    pass

    def _remember(self, pids: Iterable[int]) -> None:
        for pid in pids:
            started = _start_time(pid)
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
        """Standard error, but for what only weston's headless back end makes the
        web process print (see HEADLESS_WAYLAND_NOISE), and the engine's line
        of ENDING_ENGINE_NOISE."""
        text = ENDING_ENGINE_NOISE.sub("", self.raw_stderr)
        if self.display.wayland:
            text = HEADLESS_WAYLAND_NOISE.sub("", text)
        return text

    @property
    def raw_stderr(self) -> str:
        return self._read(self._stderr)

    # Windows -------------------------------------------------------------------

    @property
    def _sway(self) -> Optional["SwayDisplay"]:
        return self.display if isinstance(self.display, SwayDisplay) else None

    def _views(self, name: Optional[str]) -> list[dict]:
        """sway's windows of the program and its helpers (titled ``name`` if given)."""
        pids = {self.pid, *descendants(self.pid)}
        return [view for view in self._sway.ipc.views()
                if view["pid"] in pids and (name is None or view.get("name") == name)]

    def _view(self, window: int) -> dict:
        for view in self._sway.ipc.views():
            if view["id"] == window:
                return view
        raise LookupError(f"sway has no window {window}")

    def windows(self, name: Optional[str] = None) -> list:
        """Mapped windows whose title is exactly ``name`` (default: the program's title):
        X window ids; under sway its window ids; on other Wayland compositors the
        program's showing frames in the accessibility tree."""
        if self._sway:
            return [view["id"] for view in self._views(name or self.window_name)
                    if view.get("visible")]
        if self.display.wayland:
            return self._accessible_windows(name or self.window_name)
        pattern = "^" + re.escape(name or self.window_name) + "$"
        result = run_tool(["xdotool", "search", "--onlyvisible", "--name", pattern], env=self.display.env())
        return [int(line) for line in result.stdout.split()]

    def visible_windows_of_process(self) -> list:
        """Mapped windows that the program (or its helpers) own, by _NET_WM_PID
        (under sway: its windows; on Wayland: their showing windows in the accessibility tree)."""
        if self._sway:
            return [view["id"] for view in self._views(None) if view.get("visible")]
        if self.display.wayland:
            return self._accessible_windows(None)
        result = []
        for pid in [self.pid, *descendants(self.pid)]:
            out = run_tool(["xdotool", "search", "--onlyvisible", "--pid", str(pid)], env=self.display.env())
            result.extend(int(line) for line in out.stdout.split())
        # GTK's 1x1 or 10x10 helper windows do not count as windows a user sees.
        return [w for w in result if self._size(w) > 100 * 100]

    def _size(self, window: int) -> int:
        try:
            g = window_geometry(self.display, window)
        except (subprocess.CalledProcessError, ValueError):
            return 0
        return g.width * g.height if g.viewable else 0

    def wait_window(self, timeout: float = 30.0):
        """The program's window once it shows: on X11 the mapped, largest window
        titled exactly like it (its id); on Wayland its showing frame of that
        name in the accessibility tree."""
        def find():
            self._remember(descendants(self.pid))
            if not self.running():
                raise RuntimeError(f"the program exited with status {self.process.returncode} "
                                   f"before showing its window; stderr: {self.stderr!r}")
            if self._sway:
                sized = [(view["window_rect"]["width"] * view["window_rect"]["height"], view["id"])
                         for view in self._views(self.window_name) if view.get("visible")]
                return max(sized)[1] if sized else None
            if self.display.wayland:
                frames = self._accessible_windows(self.window_name)
                return frames[0] if frames else None
            sized = [(self._size(w), w) for w in self.windows()]
            sized = [item for item in sized if item[0] > 100 * 100]
            return max(sized)[1] if sized else None
        return wait_until(find, timeout, interval=0.1, what=f"a window titled {self.window_name!r}")

    def _accessible_windows(self, name: Optional[str]) -> list:
        try:
            return self.accessibility.windows({self.pid, *descendants(self.pid)}, name)
        except (RuntimeError, OSError):
            return []  # the accessibility bus is still starting

    @property
    def accessibility(self) -> AccessibilityTree:
        """The accessibility tree of the display's session (opened on first use)."""
        if self._tree is None:
            self._tree = AccessibilityTree(self.display)
        return self._tree

    def geometry(self, window: int) -> Geometry:
        """Where the program's own surface is on the screen, and its size: the X
        client window (menu bar and page, without the window manager's frame);
        under sway the same, from sway's IPC, in logical pixels."""
        if self._sway:
            view = self._view(window)
            rect, inner = view["rect"], view["window_rect"]
            return Geometry(rect["x"] + inner["x"], rect["y"] + inner["y"], inner["width"],
                            inner["height"], bool(view.get("visible")))
        return window_geometry(self.display, window)

    def title(self, window) -> str:
        if self._sway:
            return self._view(window).get("name") or ""
        if self.display.wayland:
            return self.accessibility.name(window)
        return window_title(self.display, window)

    def resize(self, window: int, width: int, height: int, settle: float = 5.0) -> Geometry:
        """Asks for a new client size and returns the geometry once it stops changing."""
        if self._sway:
            # sway sizes the whole frame: its borders and the title bar above.
            view = self._view(window)
            outer, inner = view["rect"], view["window_rect"]
            frame_width = outer["width"] - inner["width"]
            frame_height = outer["height"] - inner["height"] + view["deco_rect"]["height"]
            self._sway.ipc.command(f"[con_id={window}] resize set width {width + frame_width} px "
                                   f"height {height + frame_height} px")
        else:
            run_tool(["xdotool", "windowsize", str(window), str(width), str(height)],
                     env=self.display.env(), check=True)
        return self.wait_geometry_settled(window, settle)

    def wait_geometry_settled(self, window: int, timeout: float = 5.0, quiet: float = 0.5) -> Geometry:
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

    def activate(self, window: int) -> None:
        """Raises and focuses the window (activation needs a window manager)."""
        if self._sway:
            self._sway.ipc.command(f"[con_id={window}] focus")
            wait_until(lambda: self._view(window).get("focused"), 10,
                       what="sway to focus the window")
            return
        if not self.display.has_input:
            raise unittest.SkipTest(f"the {SESSION} session has no way to focus a window")
        if self.display.window_manager:
            run_tool(["xdotool", "windowactivate", "--sync", str(window)], env=self.display.env(),
                 timeout=10)
        run_tool(["xdotool", "windowfocus", "--sync", str(window)], env=self.display.env(), timeout=10)

    def on_screen(self, window, x: int, y: int) -> tuple[int, int]:
        """A point of the accessibility tree (its "screen" coordinates) on the
        screen. GTK on Wayland counts them from the window's own surface, since
        it never learns where that is; sway says where."""
        if self._sway:
            g = self.geometry(window)
            return g.x + x, g.y + y
        return x, y

    def point_at(self, window: int, x: Optional[int] = None, y: Optional[int] = None) -> None:
        """Moves the pointer to (x, y) in the window, by default its centre."""
        g = self.geometry(window)
        x = g.width // 2 if x is None else x
        y = g.height // 2 if y is None else y
        # The geometry's corner is on the screen in both sessions that take
        # input. (xdotool's "mousemove --window --sync" can wait for ever for
        # a move it has already made.)
        self.display.move_pointer(g.x + x, g.y + y)

    def click(self, window: int, x: Optional[int] = None, y: Optional[int] = None,
              button: int = 1) -> None:
        """A real click (XTEST, or sway's virtual pointer) at (x, y) in the window,
        by default its centre."""
        self.point_at(window, x, y)
        self.display.mouse_button(button, True)
        self.display.mouse_button(button, False)

    def double_click(self, window: int, x: int, y: int, button: int = 1) -> None:
        """Two clicks 80 ms apart at (x, y) in the window: a double click."""
        self.point_at(window, x, y)
        if self._sway:
            for count in range(2):
                if count:
                    time.sleep(0.08)
                self.display.mouse_button(button, True)
                self.display.mouse_button(button, False)
            return
        run_tool(["xdotool", "click", "--repeat", "2", "--delay", "80", str(button)],
                 env=self.display.env(), timeout=10, check=True)

    def button_down(self, window: int, x: int, y: int, button: int = 1) -> None:
        """Presses a mouse button at (x, y) in the window and keeps it down."""
        self.point_at(window, x, y)
        self.display.mouse_button(button, True)

    def button_up(self, button: int = 1) -> None:
        """Releases a mouse button wherever the pointer is."""
        self.display.mouse_button(button, False)

    def key(self, window: int, *keys: str) -> None:
        """Real key presses after focusing the window, e.g. key(w, "ctrl+c")."""
        self.activate(window)
        self.display.press(*keys)

    def send_away(self, window: int) -> None:
        """Takes the window out of the user's sight as the desktop does, so that it
        loses the focus: minimised on X11; under sway, which does not minimise,
        another workspace is shown. ``activate`` brings it back."""
        if self._sway:
            self._sway.ipc.command("workspace orvelin-away")
            wait_until(lambda: not self._view(window).get("visible"), 10,
                       what="the window to leave the screen")
            return
        run_tool(["xdotool", "windowminimize", "--sync", str(window)], env=self.display.env(),
                 timeout=10, check=True)

    def close(self, window=None) -> None:
        """Asks the window to close as a user does: on X11 as the window manager's
        close button does (WM_DELETE_WINDOW); under sway as its title bar's
        close does (the compositor's close request); on other Wayland
        compositors with the close button of the title bar that GTK draws."""
        window = self.wait_window() if window is None else window
        if self._sway:
            self._sway.ipc.command(f"[con_id={window}] kill")
            return
        if self.display.wayland:
            tree = self.accessibility
            buttons = [node for node in tree.descendants(window, 6)
                       if tree.role(node) == "push button" and tree.name(node) == "Close"]
            if not buttons:
                raise LookupError("the window's title bar has no Close button")
            tree.do_action(buttons[0], "Click")
            return
        run_tool([xclose_binary(), str(window)], env=self.display.env(), timeout=10, check=True)

    def screenshot(self, path: Union[str, Path]) -> Path:
        return self.display.screenshot(path)

    def window_pixels(self, window: int) -> tuple[int, int, bytes]:
        """What the window's client area shows now: (width, height, RGB bytes, rows top down)."""
        geometry = self.geometry(window)
        if self._sway:
            return geometry.width, geometry.height, self.display.screen_pixels(
                geometry.x, geometry.y, geometry.width, geometry.height)
        out = subprocess.run(["import", "-display", self.display.name, "-window", str(window),
                              "-depth", "8", "rgb:-"], env=self.display.env(),
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=30, check=True)
        pixels = out.stdout
        if len(pixels) != geometry.width * geometry.height * 3:
            raise ValueError(f"window image of {len(pixels)} bytes for {geometry.width}x{geometry.height}")
        return geometry.width, geometry.height, pixels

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
    """One display per test class; per test a page server on the app's port
    and helpers that start the program with a fresh home."""

    window_manager = True
    output_scale = 1  # Wayland only
    window_timeout = 30.0
    report_timeout = 20.0

    @classmethod
    def setUpClass(cls):
        cls.display = make_display(window_manager=cls.window_manager, scale=cls.output_scale)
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
        """Starts xsettingsd on the display with ``settings`` (its config text)
        until the test ends; returns its config file and process: rewrite the
        file and send the process SIGHUP to change a setting while the program
        runs."""
        config = Path(self.enter(tempfile.TemporaryDirectory(prefix="orvelin-xsettings-"))) / "conf"
        config.write_text(settings)
        daemon = subprocess.Popen(["xsettingsd", "-c", str(config)], env=self.display.env(),
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

        def stop():
            daemon.terminate()
            daemon.wait(10)
        self.addCleanup(stop)
        # Time for the daemon to take over the display's settings before the program reads them.
        time.sleep(1.0)
        self.assertIsNone(daemon.poll(), "xsettingsd did not start")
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
        self.assertEqual(app.stderr, "", "standard error of a normal run")
