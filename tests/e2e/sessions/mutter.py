"""GNOME's compositor, mutter, headless: one virtual monitor and no input devices."""

from __future__ import annotations

import os

from sessions import wayland
from sessions.base import MAXIMIZE, PROTOCOL_LOG, start_logged, wait_for_socket


class MutterSession(wayland.AccessibleWaylandSession):
    """mutter with one virtual monitor of ``width`` x ``height`` at scale 1,
    no input devices, and a private session bus that it shares with the
    program (mutter owns its names there, as in a GNOME session). As under
    weston, GTK draws the title bar, and the harness reaches the program's
    windows through the accessibility tree."""

    name = "mutter"
    description = "GNOME's compositor, headless; no input from the tests"
    capabilities = frozenset({MAXIMIZE, PROTOCOL_LOG})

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
