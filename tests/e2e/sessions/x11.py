"""X11: a private Xvfb with openbox as window manager (or none), as on an X desktop."""

from __future__ import annotations

import json
import os
import re
import subprocess
import tempfile
import time
from pathlib import Path
from typing import Optional, Union

from processes import OutputLines, run_tool, stop_process, wait_until
from sessions.base import (GEOMETRY, INPUT, LIVE_SETTINGS, MAXIMIZE, MINIMIZE, PIXELS, RESIZE,
                           SCREEN_POSITIONS, UNMANAGED, X_DISPLAY, Geometry, Session, quiet)

HERE = Path(__file__).resolve().parent.parent


class X11Session(Session):
    """Xvfb on the first free display number from ``first`` on (free: no lock
    file /tmp/.X<N>-lock and no socket /tmp/.X11-unix/X<N>; if Xvfb still
    loses a race for it, the next number is tried), a private session bus and,
    unless ``window_manager`` is False, openbox.

    Windows are X window ids. Input goes through XTEST (xdotool), windows are
    read with xwininfo and xprop and closed with a WM_DELETE_WINDOW message
    (tools/xclose.c), as a window manager's close button sends it; ImageMagick's
    ``import`` reads pixels, xsettingsd changes scale and theme.
    """

    name = "x11"
    description = "Xvfb and openbox; input by XTEST (xdotool)"
    capabilities = frozenset({INPUT, MAXIMIZE, RESIZE, GEOMETRY, SCREEN_POSITIONS, PIXELS,
                              UNMANAGED, MINIMIZE, LIVE_SETTINGS, X_DISPLAY})

    def __init__(self, window_manager: bool = True, scale: int = 1, width: int = 1920,
                 height: int = 1080, start_timeout: float = 20.0, first: int = 90,
                 depth: int = 24):
        super().__init__(window_manager, scale, width, height, start_timeout)
        if not window_manager:
            # Only a window manager maximizes, and keeps the size hints.
            self.capabilities = self.capabilities - {MAXIMIZE}
        self.first, self.depth = first, depth
        self.number: Optional[int] = None

    @property
    def display_name(self) -> str:
        return f":{self.number}"

    def env(self, base: Optional[dict] = None) -> dict:
        env = dict(os.environ if base is None else base)
        env["DISPLAY"] = self.display_name
        env.pop("WAYLAND_DISPLAY", None)
        env.pop("DBUS_SESSION_BUS_ADDRESS", None)
        if self.bus_address:
            env["DBUS_SESSION_BUS_ADDRESS"] = self.bus_address
        return env

    def start(self) -> None:
        self._start_server()
        # The bus gets the display: the accessibility bus it starts announces
        # itself on the root window.
        self.start_bus(self.env())
        if self.window_manager:
            self._start_window_manager()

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
            xvfb = quiet(["Xvfb", f":{number}", "-screen", "0",
                          f"{self.width}x{self.height}x{self.depth}", "-nolisten", "tcp",
                          "-noreset"], os.environ)
            socket_path = f"/tmp/.X11-unix/X{number}"
            while time.monotonic() < deadline:
                if xvfb.poll() is not None:
                    break  # lost the race for this number (or failed): try the next
                if os.path.exists(socket_path) and self._answers(number):
                    self.number = number
                    self.own(xvfb)
                    return
                time.sleep(0.05)
            stop_process(xvfb)
            number += 1
        raise TimeoutError("could not start Xvfb on a free display")

    @staticmethod
    def _answers(number: int) -> bool:
        env = dict(os.environ, DISPLAY=f":{number}")
        try:
            return run_tool(["xdotool", "getdisplaygeometry"], env=env, timeout=5).returncode == 0
        except subprocess.TimeoutExpired:
            return False

    def _start_window_manager(self) -> None:
        # openbox gets a home of its own so that it reads and writes nothing of the user's.
        env = self.env()
        env["HOME"] = str(self.private_dir())
        for key in ("XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME"):
            env.pop(key, None)
        wm = self.own(quiet(["openbox", "--sm-disable"], env))

        # A window manager announces itself with _NET_SUPPORTING_WM_CHECK on the root window.
        def managing() -> bool:
            if wm.poll() is not None:
                raise RuntimeError("openbox exited at start")
            out = self.tool(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"]).stdout
            return "window id" in out
        wait_until(managing, self.start_timeout, what="openbox to manage the display")

    def tool(self, argv: list[str], timeout: float = 10.0,
             check: bool = False) -> subprocess.CompletedProcess:
        """Runs an X tool on this display."""
        return run_tool(argv, env=self.env(), timeout=timeout, check=check)

    # Windows ----------------------------------------------------------------------

    def windows(self, pids: set[int], title: Optional[str] = None) -> list:
        if title is not None:
            # The display is the test's own: every window on it is the program's.
            pattern = "^" + re.escape(title) + "$"
            found = [int(w) for w in self.tool(["xdotool", "search", "--onlyvisible", "--name",
                                                pattern]).stdout.split()]
        else:
            found = []
            for pid in pids:
                out = self.tool(["xdotool", "search", "--onlyvisible", "--pid", str(pid)]).stdout
                found.extend(int(line) for line in out.split())
        # GTK's 1x1 or 10x10 helper windows do not count as windows a user sees.
        sized = sorted(((self._area(w), w) for w in found), reverse=True)
        return [w for area, w in sized if area > 100 * 100]

    def _area(self, window: int) -> int:
        try:
            g = self.geometry(window)
        except (subprocess.CalledProcessError, ValueError):
            return 0
        return g.width * g.height if g.viewable else 0

    def geometry(self, window: int) -> Geometry:
        """The X client window: menu bar and page, without the window manager's frame."""
        return window_geometry(self, window)

    def title(self, window: int) -> str:
        return window_title(self, window)

    def close(self, window: int) -> None:
        self.tool([xclose_binary(), str(window)], check=True)

    def resize(self, window: int, width: int, height: int) -> None:
        self.tool(["xdotool", "windowsize", str(window), str(width), str(height)], check=True)

    def move(self, window: int, x: int, y: int) -> None:
        self.tool(["xdotool", "windowmove", "--sync", str(window), str(x), str(y)])

    def activate(self, window: int) -> None:
        if self.window_manager:
            self.tool(["xdotool", "windowactivate", "--sync", str(window)])
        self.tool(["xdotool", "windowfocus", "--sync", str(window)])

    def send_away(self, window: int) -> None:
        """Minimises the window."""
        self.tool(["xdotool", "windowminimize", "--sync", str(window)], check=True)

    # Pixels -----------------------------------------------------------------------

    def screenshot(self, path: Union[str, Path]) -> Path:
        path = Path(path)
        self.tool(["import", "-display", self.display_name, "-window", "root", str(path)],
                  timeout=30, check=True)
        return path

    def _import(self, *args: str) -> bytes:
        return subprocess.run(["import", "-display", self.display_name, *args, "-depth", "8",
                               "rgb:-"], env=self.env(), stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, timeout=30, check=True).stdout

    def screen_pixels(self, x: int, y: int, width: int, height: int) -> bytes:
        return self._import("-window", "root", "-crop", f"{width}x{height}+{x}+{y}")

    def window_pixels(self, window: int) -> tuple[int, int, bytes]:
        geometry = self.geometry(window)
        pixels = self._import("-window", str(window))
        if len(pixels) != geometry.width * geometry.height * 3:
            raise ValueError(f"window image of {len(pixels)} bytes for "
                             f"{geometry.width}x{geometry.height}")
        return geometry.width, geometry.height, pixels

    # Input (XTEST through xdotool) -------------------------------------------------

    def move_pointer(self, x: int, y: int) -> None:
        # "mousemove --sync" waits for the pointer to move, which never happens
        # when it is already there.
        where = self.tool(["xdotool", "getmouselocation", "--shell"], check=True).stdout
        if f"X={x}\nY={y}\n" not in where:
            self.tool(["xdotool", "mousemove", "--sync", str(x), str(y)], check=True)

    def mouse_button(self, button: int, pressed: bool) -> None:
        self.tool(["xdotool", "mousedown" if pressed else "mouseup", str(button)], check=True)

    def double_click(self, button: int = 1) -> None:
        self.tool(["xdotool", "click", "--repeat", "2", "--delay", "80", str(button)], check=True)

    def press(self, *keys: str) -> None:
        self.tool(["xdotool", "key", "--clearmodifiers", *keys], check=True)

    # Settings and window properties -----------------------------------------------

    def start_settings(self, settings: str, directory: Path) -> tuple[Path, subprocess.Popen]:
        config = Path(directory) / "xsettingsd.conf"
        config.write_text(settings)
        daemon = subprocess.Popen(["xsettingsd", "-c", str(config)], env=self.env(),
                                  stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                  stderr=subprocess.PIPE, text=True)
        # Returns once the daemon owns the display's settings, so that a
        # program started next reads them. (Its later lines are read and dropped.)
        try:
            OutputLines(daemon.stderr).wait_for("Took ownership of selection", 20, within=True,
                                                what="xsettingsd to own the settings")
        except BaseException:
            stop_process(daemon)
            raise
        return config, daemon

    def window_class(self, window: int) -> tuple[str, ...]:
        out = self.tool(["xprop", "-id", str(window), "WM_CLASS"], check=True).stdout
        return tuple(json.loads("[" + out.split("=", 1)[1] + "]"))

    def window_icons(self, window: int) -> dict[tuple[int, int], list[int]]:
        out = self.tool(["xprop", "-id", str(window), "-notype", "-f", "_NET_WM_ICON", "32c",
                         "_NET_WM_ICON"], timeout=20).stdout
        numbers = [int(n) for n in re.findall(r"\d+", out.partition("=")[2])]
        icons, index = {}, 0
        while index + 2 <= len(numbers):
            width, height = numbers[index], numbers[index + 1]
            icons[(width, height)] = numbers[index + 2:index + 2 + width * height]
            index += 2 + width * height
        return icons


def window_geometry(session: X11Session, window: int) -> Geometry:
    out = run_tool(["xwininfo", "-id", str(window)], env=session.env(), check=True).stdout

    def number(label: str) -> int:
        m = re.search(rf"^\s*{re.escape(label)}:\s*(-?\d+)", out, re.M)
        if not m:
            raise ValueError(f"xwininfo gave no {label!r}: {out!r}")
        return int(m.group(1))

    return Geometry(number("Absolute upper-left X"), number("Absolute upper-left Y"),
                    number("Width"), number("Height"), "IsViewable" in out)


def window_title(session: X11Session, window: int) -> str:
    """The window's _NET_WM_NAME (UTF-8), else its WM_NAME."""
    for prop in ("_NET_WM_NAME", "WM_NAME"):
        out = run_tool(["xprop", "-id", str(window), prop], env=session.env()).stdout
        m = re.search(r'=\s*"(.*)"\s*$', out, re.S)
        if m:
            try:
                return json.loads('"' + m.group(1) + '"')
            except ValueError:
                return m.group(1)
    return ""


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
