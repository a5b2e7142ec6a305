"""Pieces that the Wayland sessions share: how a client is put into the
session, what the engine prints only in a headless one, and windows found
and closed through the accessibility tree where nothing else reaches them.
WaylandSession and AccessibleWaylandSession put them together as the base
classes of the sessions."""

from __future__ import annotations

import os
import re
from pathlib import Path
from typing import Optional

from accessibility import AccessibilityTree
from sessions.base import Session

# A headless compositor has no seat with a keyboard (weston's has none at all)
# and the test session has no desktop portal; GTK in the web process says so
# on standard error, which it never does in a desktop session. Those lines
# (each after an empty line) are all that is left out of the program's
# standard error there.
HEADLESS_NOISE = re.compile(
    r"^\n?\(WebKitWebProcess:\d+\): Gdk-(?:WARNING|CRITICAL) \*\*: [\d:.]+: "
    r"(?:Failed to read portal settings: [^\n]*|"
    r"gdk_seat_get_keyboard: assertion 'GDK_IS_SEAT \(seat\)' failed)\n", re.M)


def client_env(base: Optional[dict], socket: Optional[Path], bus_address: Optional[str]) -> dict:
    """``base`` with a Wayland client's variables for the compositor at
    ``socket``. The client shares the session's runtime directory, which
    holds the socket: the web process's sandbox finds the socket only as
    WAYLAND_DISPLAY inside XDG_RUNTIME_DIR. GDK_BACKEND makes GTK use it even
    if an X display were around."""
    env = dict(os.environ if base is None else base)
    env.pop("DISPLAY", None)
    if socket is not None:
        env["XDG_RUNTIME_DIR"] = str(socket.parent)
        env["WAYLAND_DISPLAY"] = socket.name
    env["GDK_BACKEND"] = "wayland"
    env.pop("DBUS_SESSION_BUS_ADDRESS", None)
    if bus_address:
        env["DBUS_SESSION_BUS_ADDRESS"] = bus_address
    return env


def program_env(env: dict, extra: dict, socket: Path, bus_address: Optional[str]) -> dict:
    """The program's environment in the session: ``env`` (its home's
    variables) as a client's, then the test's own variables ``extra``. A
    runtime folder of the test's own does not hold the compositor's socket:
    the program is then told its full path, as a client started outside the
    session would be."""
    env = client_env(env, socket, bus_address)
    env.update(extra)
    if "XDG_RUNTIME_DIR" in extra:
        env["WAYLAND_DISPLAY"] = str(socket)
    return env


class AccessibleWindows:
    """The program's windows as the accessibility tree shows them: on a
    compositor that tells nobody outside about its windows and takes no input
    from the tests, each is a showing frame of the tree, its title the
    frame's name, and it closes with the Close button of the title bar that
    GTK draws there."""

    def __init__(self, session):
        self.session = session
        self._tree: Optional[AccessibilityTree] = None

    @property
    def tree(self) -> AccessibilityTree:
        if self._tree is None:
            self._tree = AccessibilityTree(self.session)
        return self._tree

    def close_tree(self) -> None:
        if self._tree is not None:
            self._tree.close()
            self._tree = None

    def windows(self, pids: set[int], title: Optional[str]) -> list:
        try:
            return self.tree.windows(pids, title)
        except (RuntimeError, OSError):
            # The accessibility bus is still starting: look again later.
            self.close_tree()
            return []

    def title(self, window) -> str:
        return self.tree.name(window)

    def close(self, window) -> None:
        tree = self.tree
        buttons = [node for node in tree.descendants(window, 6)
                   if tree.role(node) == "push button" and tree.name(node) == "Close"]
        if not buttons:
            raise LookupError("the window's title bar has no Close button")
        tree.do_action(buttons[0], "Click")


class WaylandSession(Session):
    """A headless Wayland compositor's session: its clients find it at
    ``socket`` (set by ``start``) and share its private session bus."""

    stderr_noise = HEADLESS_NOISE

    def __init__(self, window_manager: bool = True, scale: int = 1, width: int = 1920,
                 height: int = 1080, start_timeout: float = 20.0):
        super().__init__(window_manager, scale, width, height, start_timeout)
        self.socket: Optional[Path] = None

    def env(self, base: Optional[dict] = None) -> dict:
        return client_env(base, self.socket, self.bus_address)

    def program_env(self, env: dict, extra: dict) -> dict:
        return program_env(env, extra, self.socket, self.bus_address)


class AccessibleWaylandSession(WaylandSession):
    """A Wayland session whose compositor tells nobody outside about its
    windows: they are found, titled and closed through the accessibility
    tree (AccessibleWindows)."""

    def __init__(self, window_manager: bool = True, scale: int = 1, width: int = 1920,
                 height: int = 1080, start_timeout: float = 20.0):
        super().__init__(window_manager, scale, width, height, start_timeout)
        self._windows = AccessibleWindows(self)

    def stop(self) -> None:
        self._windows.close_tree()

    def windows(self, pids: set[int], title: Optional[str] = None) -> list:
        return self._windows.windows(pids, title)

    def title(self, window) -> str:
        return self._windows.title(window)

    def close(self, window) -> None:
        self._windows.close(window)
