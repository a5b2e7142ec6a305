"""weston's headless back end: a Wayland compositor with no screen and no input devices."""

from __future__ import annotations

import os

from sessions import wayland
from sessions.base import MAXIMIZE, OUTPUT_SCALE, PROTOCOL_LOG, quiet, wait_for_socket


class WestonSession(wayland.AccessibleWaylandSession):
    """weston with one output of ``width`` x ``height`` logical pixels at
    ``scale`` and a private session bus. It takes no input at all (its seat
    has no devices) and tells nobody outside where a window is: the harness
    finds the program's windows, reads their titles and closes them through
    the accessibility tree (the title bar GTK draws has a Close button)."""

    name = "weston"
    description = "weston's headless back end; no input"
    capabilities = frozenset({MAXIMIZE, OUTPUT_SCALE, PROTOCOL_LOG})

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
