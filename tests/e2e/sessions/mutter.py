"""GNOME's compositor, mutter, headless: one virtual monitor and no input devices."""

from __future__ import annotations

import os
from pathlib import Path
from typing import Optional

from sessions import wayland
from sessions.base import MAXIMIZE, PROTOCOL_LOG, Session, start_logged, wait_for_socket


class MutterSession(Session):
    """mutter with one virtual monitor of ``width`` x ``height`` at scale 1,
    no input devices, and a private session bus that it shares with the
    program (mutter owns its names there, as in a GNOME session). As under
    weston, GTK draws the title bar, and the harness reaches the program's
    windows through the accessibility tree."""

    name = "mutter"
    description = "GNOME's compositor, headless; no input from the tests"
    capabilities = frozenset({MAXIMIZE, PROTOCOL_LOG})
    stderr_noise = wayland.HEADLESS_NOISE

    def __init__(self, window_manager: bool = True, scale: int = 1, width: int = 1920,
                 height: int = 1080, start_timeout: float = 20.0):
        super().__init__(window_manager, scale, width, height, start_timeout)
        self.socket: Optional[Path] = None
        self._windows = wayland.AccessibleWindows(self)

    def env(self, base: Optional[dict] = None) -> dict:
        return wayland.client_env(base, self.socket, self.bus_address)

    def program_env(self, env: dict, extra: dict) -> dict:
        return wayland.program_env(env, extra, self.socket, self.bus_address)

    def start(self) -> None:
        # mutter registers itself on the session bus as it starts.
        self.start_bus(self.env())
        runtime = self.runtime_dir()
        socket = runtime / "wayland-orvelin"
        env = dict(os.environ, XDG_RUNTIME_DIR=str(runtime), HOME=str(self.private_dir()),
                   DBUS_SESSION_BUS_ADDRESS=self.bus_address, GSETTINGS_BACKEND="memory")
        for key in ("DISPLAY", "WAYLAND_DISPLAY", "XDG_CONFIG_HOME", "XDG_SESSION_TYPE",
                    "XDG_CURRENT_DESKTOP"):
            env.pop(key, None)
        log = self.private_dir() / "mutter.log"
        mutter = self.own(start_logged(
            ["mutter", "--headless", "--wayland", "--no-x11",
             "--virtual-monitor", f"{self.width}x{self.height}", "--wayland-display", socket.name],
            env, log))
        wait_for_socket(mutter, socket, "mutter", self.start_timeout, log)
        self.socket = socket

    def stop(self) -> None:
        self._windows.close_tree()

    def windows(self, pids: set[int], title: Optional[str] = None) -> list:
        return self._windows.windows(pids, title)

    def title(self, window) -> str:
        return self._windows.title(window)

    def close(self, window) -> None:
        self._windows.close(window)
