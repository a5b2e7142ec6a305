"""What every desktop session offers the tests, and the pieces sessions share.

A session is one class (x11.py, weston.py, ...): it starts the display
server or compositor with a private session bus, puts the program into it
(``env``), and owns every step that depends on the window system: finding the
program's windows, their title and geometry, resizing, focusing and closing
them, reading pixels, and input. It declares what it can do in
``capabilities``; a step it cannot take raises ``unittest.SkipTest`` naming
the missing capability, and the tests' skip decorators read the same
declarations before a session starts (harness.needs).
"""

from __future__ import annotations

import os
import pwd
import re
import select
import socket
import subprocess
import tempfile
import unittest
from dataclasses import dataclass
from pathlib import Path
from typing import Iterable, Optional, Union

from processes import run_tool, stop_process, wait_until

# What a session can do. Each constant's text is what a skip says is missing.
# Keys and pointer as a person gives them, and moving the focus between windows.
INPUT = "input"
# The desktop maximizes a window that asks.
MAXIMIZE = "maximize"
# A test resizes a window from outside, as a person does.
RESIZE = "resize"
# A test reads where a window is on the screen, and its size.
GEOMETRY = "window geometry"
# The program is told where its window and the pointer are on the screen, and
# a test may move its window.
SCREEN_POSITIONS = "screen positions"
# The screen's pixels and screenshots.
PIXELS = "pixels"
# An output at another scale than 1.
OUTPUT_SCALE = "output scale"
# A display without a window manager: windows stay where the program puts them.
UNMANAGED = "a display without a window manager"
# The desktop minimizes a window, and shows it again when the program presents it.
MINIMIZE = "minimize"
# Scale and theme change at run time through a settings daemon (xsettingsd).
LIVE_SETTINGS = "settings daemon"
# An X server: X tools (xprop, xdotool, ...) read and drive its windows, and
# any user's program may connect.
X_DISPLAY = "X display"
# The program's Wayland requests can be logged (WAYLAND_DEBUG).
PROTOCOL_LOG = "protocol log"

CAPABILITIES = (INPUT, MAXIMIZE, RESIZE, GEOMETRY, SCREEN_POSITIONS, PIXELS, OUTPUT_SCALE,
                UNMANAGED, MINIMIZE, LIVE_SETTINGS, X_DISPLAY, PROTOCOL_LOG)


@dataclass
class Geometry:
    x: int   # absolute position of the client area's top-left corner
    y: int
    width: int
    height: int
    viewable: bool


class Session:
    """A desktop session of its own for the tests: subclasses start one kind
    (Xvfb with openbox, a Wayland compositor) and implement the window steps.

    ``with Session(...) as session`` starts it; leaving the block ends every
    process it started. ``width`` x ``height`` is the output's size in logical
    pixels at ``scale``.
    """

    name = ""                       # ORVELIN_E2E_SESSION's value and the ctest label
    description = ""                # one line for the documents and the skip reasons
    capabilities: frozenset = frozenset()
    # Lines that the engine prints on standard error only in this session (and
    # never on a user's desktop); App.stderr leaves them out.
    stderr_noise: Optional[re.Pattern] = None

    def __init__(self, window_manager: bool = True, scale: int = 1, width: int = 1920,
                 height: int = 1080, start_timeout: float = 20.0):
        if not window_manager and UNMANAGED not in self.capabilities:
            raise unittest.SkipTest(self.lacks(UNMANAGED))
        if scale != 1 and OUTPUT_SCALE not in self.capabilities:
            raise unittest.SkipTest(self.lacks(OUTPUT_SCALE))
        self.window_manager = window_manager
        self.scale = scale
        self.width, self.height = width, height
        self.start_timeout = start_timeout
        self.bus: Optional[SessionBus] = None
        self._processes: list[subprocess.Popen] = []
        self._home: Optional[tempfile.TemporaryDirectory] = None

    @classmethod
    def lacks(cls, capability: str) -> str:
        """Why a test that needs ``capability`` cannot run in this session."""
        return f"needs {capability}, which the {cls.name} session does not offer"

    def can(self, *capabilities: str) -> bool:
        return set(capabilities) <= self.capabilities

    def _unsupported(self, capability: str):
        raise unittest.SkipTest(self.lacks(capability))

    # Lifetime --------------------------------------------------------------------

    def __enter__(self) -> "Session":
        try:
            self.start()
        except BaseException:
            self.__exit__(None, None, None)
            raise
        return self

    def __exit__(self, *exc) -> None:
        self.stop()
        while self._processes:
            stop_process(self._processes.pop())
        if self.bus is not None:
            self.bus.stop()
            self.bus = None
        if self._home is not None:
            self._home.cleanup()
            self._home = None

    def start(self) -> None:
        raise NotImplementedError

    def stop(self) -> None:
        """Ends what ``start`` opened besides the processes it handed to ``own``."""

    def own(self, process: subprocess.Popen) -> subprocess.Popen:
        """Ends ``process`` with the session (last started, first ended)."""
        self._processes.append(process)
        return process

    def private_dir(self) -> Path:
        """A directory of the session's own (homes and runtime directories of its services)."""
        if self._home is None:
            self._home = tempfile.TemporaryDirectory(prefix=f"orvelin-{self.name}-",
                                                     ignore_cleanup_errors=True)
        return Path(self._home.name)

    def runtime_dir(self) -> Path:
        """The session's runtime directory (XDG_RUNTIME_DIR of its services)."""
        runtime = self.private_dir() / "runtime"
        runtime.mkdir(mode=0o700, exist_ok=True)
        return runtime

    def start_bus(self, env: dict) -> None:
        self.bus = SessionBus(env, self.runtime_dir(), self.start_timeout)

    @property
    def bus_address(self) -> Optional[str]:
        return self.bus.address if self.bus else None

    # The program's environment ----------------------------------------------------

    def env(self, base: Optional[dict] = None) -> dict:
        """``base`` (default: this process's environment) with the variables
        that put a client into this session, its session bus included."""
        raise NotImplementedError

    def program_env(self, env: dict, extra: dict) -> dict:
        """The program's environment: ``env`` (its home's variables) put into
        this session, then the test's own variables ``extra``."""
        env = self.env(env)
        env.update(extra)
        return env

    # Windows ----------------------------------------------------------------------
    # A window is whatever the session names it by (an X window id, a
    # compositor's id, an object of the accessibility tree).

    def windows(self, pids: set[int], title: Optional[str] = None) -> list:
        """The showing windows of the processes ``pids`` (titled exactly
        ``title`` if given), pop-ups and GTK's helper windows left out."""
        raise NotImplementedError

    def main_window(self, pids: set[int], title: str):
        """The largest showing window of ``pids`` titled ``title``, or None."""
        found = self.windows(pids, title)
        return found[0] if found else None

    def title(self, window) -> str:
        raise NotImplementedError

    def close(self, window) -> None:
        """Asks the window to close as the desktop's close button does."""
        raise NotImplementedError

    def geometry(self, window) -> Geometry:
        """Where the program's own surface (menu bar and page) is on the screen, and its size."""
        self._unsupported(GEOMETRY)

    def on_screen(self, window, x: int, y: int) -> tuple[int, int]:
        """A point of the accessibility tree (its "screen" coordinates) on the
        screen. Where the program is not told where its window is, the toolkit
        counts them from the window's own surface."""
        if SCREEN_POSITIONS in self.capabilities:
            return x, y
        g = self.geometry(window)
        return g.x + x, g.y + y

    def resize(self, window, width: int, height: int) -> None:
        """Asks for a new size of the program's own surface."""
        self._unsupported(RESIZE)

    def move(self, window, x: int, y: int) -> None:
        """Moves the window's frame to (x, y) of the screen."""
        self._unsupported(SCREEN_POSITIONS)

    def activate(self, window) -> None:
        """Raises and focuses the window."""
        self._unsupported(INPUT)

    def send_away(self, window) -> None:
        """Takes the window out of the user's sight as the desktop does, so
        that it loses the focus; ``activate`` brings it back."""
        self._unsupported(INPUT)

    # Pixels -----------------------------------------------------------------------

    def screenshot(self, path: Union[str, Path]) -> Path:
        """Saves the whole screen as an image (format from the file name)."""
        self._unsupported(PIXELS)

    def screen_pixels(self, x: int, y: int, width: int, height: int) -> bytes:
        """The RGB bytes of a rectangle of the screen, rows top down."""
        self._unsupported(PIXELS)

    def window_pixels(self, window) -> tuple[int, int, bytes]:
        """What the window's client area shows: (width, height, RGB bytes, rows top down)."""
        g = self.geometry(window)
        return g.width, g.height, self.screen_pixels(g.x, g.y, g.width, g.height)

    # Input, in screen coordinates -------------------------------------------------

    def move_pointer(self, x: int, y: int) -> None:
        """Puts the pointer at (x, y) of the screen."""
        self._unsupported(INPUT)

    def mouse_button(self, button: int, pressed: bool) -> None:
        """Presses or releases a mouse button wherever the pointer is."""
        self._unsupported(INPUT)

    def double_click(self, button: int = 1) -> None:
        """Two clicks 80 ms apart wherever the pointer is."""
        self._unsupported(INPUT)

    def press(self, *keys: str) -> None:
        """Keys ("ctrl+w", "Escape", "Down") to whatever holds the keyboard,
        an open menu included."""
        self._unsupported(INPUT)

    # Settings and window properties -----------------------------------------------

    def start_settings(self, settings: str, directory: Path) -> tuple[Path, subprocess.Popen]:
        """Starts a settings daemon with ``settings`` (xsettingsd's text) in a
        file under ``directory``; returns the file and the daemon: rewrite the
        file and send the daemon SIGHUP to change a setting."""
        self._unsupported(LIVE_SETTINGS)

    def window_class(self, window) -> tuple[str, ...]:
        """The names the desktop groups the window under (its class)."""
        self._unsupported(X_DISPLAY)

    def window_icons(self, window) -> dict[tuple[int, int], list[int]]:
        """The window's own icons as {(width, height): [ARGB pixels]}."""
        self._unsupported(X_DISPLAY)


class SessionBus:
    """A private session bus (dbus-daemon), as on a desktop.

    Without one GLib would autolaunch a bus bound to the display, and the web
    process would warn that it cannot reach the accessibility bus: neither
    happens on a user's desktop. Services it starts get ``env`` (the
    session's display) and put their sockets in ``runtime``.
    """

    def __init__(self, env: dict, runtime: Path, timeout: float = 20.0,
                 config: Optional[Path] = None):
        env = dict(env, XDG_RUNTIME_DIR=str(runtime))
        env.pop("DBUS_SESSION_BUS_ADDRESS", None)
        argv = ["dbus-daemon", f"--config-file={config}" if config else "--session", "--nofork",
                "--nopidfile", "--print-address=1"]
        self._process = subprocess.Popen(argv, env=env, stdin=subprocess.DEVNULL,
                                         stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        ready, _, _ = select.select([self._process.stdout], [], [], timeout)
        line = self._process.stdout.readline().decode().strip() if ready else ""
        if not line:
            self.stop()
            raise TimeoutError("dbus-daemon gave no address")
        self.address = line

    def stop(self) -> None:
        stop_process(self._process)
        self._process.stdout.close()


def wait_for_socket(process: subprocess.Popen, path: Path, what: str, timeout: float,
                    log: Optional[Path] = None) -> None:
    """Waits until ``process`` listens on the unix socket ``path``; its early end raises."""
    def listening() -> bool:
        if process.poll() is not None:
            where = f"; see {log}" if log else ""
            raise RuntimeError(f"{what} exited at start with status {process.returncode}{where}")
        if not path.exists():
            return False
        with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as probe:
            return probe.connect_ex(str(path)) == 0
    wait_until(listening, timeout, what=f"{what} to listen")


def compositor_user() -> Optional[tuple[int, int]]:
    """(uid, gid) to run a compositor as that refuses root, None when the
    harness is not root: the system user ORVELIN_E2E_SWAY_USER (default
    "orvelin-e2e"), created when it is missing."""
    if os.geteuid() != 0:
        return None
    name = os.environ.get("ORVELIN_E2E_SWAY_USER", "orvelin-e2e")
    try:
        entry = pwd.getpwnam(name)
    except KeyError:
        # Another test process may create it at the same moment: look again after.
        run_tool(["useradd", "--system", "--no-create-home", "--home-dir", "/nonexistent",
                  "--shell", "/usr/sbin/nologin", name], timeout=30)
        entry = pwd.getpwnam(name)
    return entry.pw_uid, entry.pw_gid


def as_user(user: Optional[tuple[int, int]], argv: list[str]) -> list[str]:
    """``argv`` run as ``user`` (from compositor_user), or as it is for None."""
    if user is None:
        return argv
    return ["setpriv", f"--reuid={user[0]}", f"--regid={user[1]}", "--clear-groups", *argv]


def start_logged(argv: list[str], env: dict, log: Path) -> subprocess.Popen:
    """Starts a service with its standard output and error in ``log``."""
    with open(log, "wb") as out:
        return subprocess.Popen(argv, env=env, stdin=subprocess.DEVNULL, stdout=out, stderr=out)


def quiet(argv: Iterable[str], env: dict) -> subprocess.Popen:
    """Starts a service whose output nobody reads."""
    return subprocess.Popen(list(argv), env=env, stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
