"""KDE's compositor, kwin_wayland, on its virtual back end."""

from __future__ import annotations

import itertools
import json
import os
import shutil
from typing import Optional

from accessibility import DBusConnection
from processes import wait_until
from sessions import wayland
from sessions.base import (MAXIMIZE, OUTPUT_SCALE, PROTOCOL_LOG, SessionBus, as_user,
                           compositor_user, start_logged, wait_for_socket)

# A session bus that any user may connect to: KWin runs as another user
# than the program and the harness, and registers itself there.
BUS_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <include>/usr/share/dbus-1/session.conf</include>
  <policy context="default">
    <allow user="*"/>
  </policy>
</busconfig>
"""


class KWinSession(wayland.AccessibleWaylandSession):
    """kwin_wayland --virtual: one virtual output of ``width`` x ``height``
    at ``scale``, no input devices, and a private session bus that KWin
    shares with the program, as in a Plasma session. KWin draws the title
    bars (GTK asks it to). The harness finds the program's windows and reads
    their titles through the accessibility tree, and closes them through
    KWin's scripting interface on the bus.

    KWin refuses nothing as root, but its program file carries a file
    capability (cap_sys_resource) that a machine whose capability bounding
    set lacks it cannot grant: exec then fails with "Operation not
    permitted". The session runs a copy of the program without it (the
    capability only lets KWin raise its own limits). As sway is, KWin runs as
    the system user ORVELIN_E2E_SWAY_USER when the harness is root.
    """

    name = "kwin"
    description = "KDE's kwin_wayland on its virtual back end; no input"
    capabilities = frozenset({MAXIMIZE, OUTPUT_SCALE, PROTOCOL_LOG})

    def __init__(self, window_manager: bool = True, scale: int = 1, width: int = 1920,
                 height: int = 1080, start_timeout: float = 30.0):
        super().__init__(window_manager, scale, width, height, start_timeout)
        self._scripting: Optional[DBusConnection] = None
        self._script_names = itertools.count()

    def start(self) -> None:
        user = compositor_user()
        private = self.private_dir()
        os.chmod(private, 0o711)  # KWin's user passes through to its own directories
        config = private / "bus.conf"
        config.write_text(BUS_CONFIG)
        self.bus = SessionBus(self.env(), self.runtime_dir(), self.start_timeout, config)
        home = private / "kwin"
        home.mkdir(mode=0o700)
        program = private / "kwin_wayland"
        shutil.copyfile(shutil.which("kwin_wayland") or "/usr/bin/kwin_wayland", program)
        os.chmod(program, 0o755)
        if user is not None:
            os.chown(home, *user)
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "XDG_RUNTIME_DIR": str(home),
               "HOME": str(home), "DBUS_SESSION_BUS_ADDRESS": self.bus_address,
               "QT_QPA_PLATFORM": "wayland-org.kde.kwin.qpa", "KWIN_COMPOSE": "Q"}
        log = private / "kwin.log"
        socket = home / "wayland-orvelin"
        kwin = self.own(start_logged(as_user(user, [
            str(program), "--virtual", "--no-lockscreen", "--no-global-shortcuts",
            "--no-kactivities", "--socket", socket.name, "--width", str(self.width),
            "--height", str(self.height), "--scale", str(self.scale)]), env, log))
        wait_for_socket(kwin, socket, "kwin_wayland", self.start_timeout, log)
        self.socket = socket
        self._scripting = DBusConnection(self.bus_address)

        def scripting() -> bool:
            if kwin.poll() is not None:
                raise RuntimeError(f"kwin_wayland exited with status {kwin.returncode}; see {log}")
            try:
                self._scripting.call("org.kde.KWin", "/Scripting", "org.freedesktop.DBus.Peer", "Ping")
                return True
            except RuntimeError:
                return False  # not registered yet
        wait_until(scripting, self.start_timeout, interval=0.1, what="KWin's scripting on the bus")

    def stop(self) -> None:
        super().stop()
        if self._scripting is not None:
            self._scripting.close()
            self._scripting = None

    def run_script(self, source: str) -> None:
        """Runs a KWin script (JavaScript on KWin's ``workspace``) to its end."""
        name = f"orvelin-{next(self._script_names)}"
        path = self.private_dir() / f"{name}.js"
        path.write_text(source)
        os.chmod(path, 0o644)  # read by KWin's user
        call = self._scripting.call
        (number,) = call("org.kde.KWin", "/Scripting", "org.kde.kwin.Scripting", "loadScript",
                         "ss", str(path), name)
        try:
            call("org.kde.KWin", f"/{number}", "org.kde.kwin.Script", "run")
        finally:
            call("org.kde.KWin", "/Scripting", "org.kde.kwin.Scripting", "unloadScript", "s", name)

    def close(self, window) -> None:
        """As the title bar's close button does: KWin's close request, to the
        window of that process and title (KWin draws the title bars here)."""
        tree = self._windows.tree
        pid, title = tree.process_id(window), tree.name(window)
        self.run_script("for (const window of workspace.clientList())\n"
                        f"  if (window.pid === {pid} && window.caption === {json.dumps(title)})\n"
                        "    window.closeWindow();\n")
