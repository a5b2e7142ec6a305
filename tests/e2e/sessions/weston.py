"""weston's headless back end: a Wayland compositor with no screen and no input devices."""

from __future__ import annotations

import os
from pathlib import Path
from typing import Optional

from sessions import wayland
from sessions.base import MAXIMIZE, OUTPUT_SCALE, PROTOCOL_LOG, Session, quiet, wait_for_socket


class WestonSession(Session):
    """weston with one output of ``width`` x ``height`` logical pixels at
    ``scale`` and a private session bus. It takes no input at all (its seat
    has no devices) and tells nobody outside where a window is: the harness
    finds the program's windows, reads their titles and closes them through
    the accessibility tree (the title bar GTK draws has a Close button)."""

    name = "weston"
    description = "weston's headless back end; no input"
    capabilities = frozenset({MAXIMIZE, OUTPUT_SCALE, PROTOCOL_LOG})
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
        runtime = self.runtime_dir()
        socket = runtime / "wayland-orvelin"
        env = dict(os.environ, XDG_RUNTIME_DIR=str(runtime), HOME=str(self.private_dir()))
        for key in ("DISPLAY", "WAYLAND_DISPLAY", "XDG_CONFIG_HOME"):
            env.pop(key, None)
        weston = self.own(quiet(
            ["weston", "--backend=headless-backend.so", f"--socket={socket.name}",
             f"--width={self.width}", f"--height={self.height}", f"--scale={self.scale}",
             "--idle-time=0", "--no-config", f"--log={self.private_dir() / 'weston.log'}"], env))
        wait_for_socket(weston, socket, "weston", self.start_timeout)
        self.socket = socket
        self.start_bus(self.env())

    def stop(self) -> None:
        self._windows.close_tree()

    def windows(self, pids: set[int], title: Optional[str] = None) -> list:
        return self._windows.windows(pids, title)

    def title(self, window) -> str:
        return self._windows.title(window)

    def close(self, window) -> None:
        self._windows.close(window)
