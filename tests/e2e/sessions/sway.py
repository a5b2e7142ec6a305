"""sway's headless back end, with a virtual pointer and keyboard."""

from __future__ import annotations

import json
import os
import socket
import struct
import subprocess
import sys
import time
from pathlib import Path
from typing import Optional, Union

from processes import run_tool, wait_until
from sessions import wayland
from sessions.base import (GEOMETRY, INPUT, OUTPUT_SCALE, PIXELS, PROTOCOL_LOG, RESIZE, Geometry,
                           as_user, compositor_user, start_logged)

TOOLS = Path(__file__).resolve().parent.parent / "tools"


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


class SwaySession(wayland.WaylandSession):
    """sway's headless back end with one output (``width`` x ``height``
    logical pixels at ``scale``) and a virtual pointer and keyboard that the
    session holds for its lifetime (tools/wayland_input.py), so the tests
    press keys and click as a person does. sway's IPC gives what X11 tools
    give elsewhere: each window's title, process, focus and geometry, and
    moves focus and sizes; grim reads pixels. Windows are sway's ids.

    Windows float at the size they ask for, as on a stacking desktop, and
    sway draws their title bars (GTK asks it to): the program's own surface
    is its menu bar and page, as an X11 client window is. sway never
    maximizes a floating window.

    sway refuses to run as root: as root, the session runs it as the system
    user ORVELIN_E2E_SWAY_USER (default "orvelin-e2e"), creating that user
    when it is missing. The program itself runs as the caller.
    """

    name = "sway"
    description = "sway's headless back end with a virtual pointer and keyboard"
    capabilities = frozenset({INPUT, RESIZE, GEOMETRY, PIXELS, OUTPUT_SCALE, PROTOCOL_LOG})

    CONFIG = """xwayland disable
output * resolution {width}x{height} position 0 0 scale {scale}
for_window [app_id=".*"] floating enable
"""

    def __init__(self, window_manager: bool = True, scale: int = 1, width: int = 1920,
                 height: int = 1080, start_timeout: float = 20.0):
        super().__init__(window_manager, scale, width, height, start_timeout)
        self.ipc: Optional[SwayIpc] = None
        self.input = None  # wayland_input.VirtualInput once sway runs

    def start(self) -> None:
        user = compositor_user()
        private = self.private_dir()
        runtime = private / "sway"
        runtime.mkdir(mode=0o700)
        config = private / "sway.conf"
        config.write_text(self.CONFIG.format(width=self.width, height=self.height,
                                             scale=self.scale))
        if user is not None:
            os.chmod(private, 0o711)  # sway's user passes through to its own directory
            os.chmod(config, 0o644)
            os.chown(runtime, *user)
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "XDG_RUNTIME_DIR": str(runtime),
               "HOME": str(runtime), "WLR_BACKENDS": "headless", "WLR_LIBINPUT_NO_DEVICES": "1",
               "WLR_RENDERER": "pixman"}
        log = private / "sway.log"
        sway = self.own(start_logged(as_user(user, ["sway", "--config", str(config)]), env, log))

        def sockets():
            if sway.poll() is not None:
                raise RuntimeError(f"sway exited at start with status {sway.returncode}; "
                                   f"see {log}")
            found = [p for p in runtime.glob("wayland-*") if not p.name.endswith(".lock")]
            ipc = list(runtime.glob("sway-ipc.*.sock"))
            return (found[0], ipc[0]) if found and ipc else None
        self.socket, ipc = wait_until(sockets, self.start_timeout, what="sway to listen")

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
        if str(TOOLS) not in sys.path:
            sys.path.insert(0, str(TOOLS))
        from wayland_input import VirtualInput
        self.input = VirtualInput(str(self.socket), self.width, self.height)
        self.start_bus(self.env())

    def stop(self) -> None:
        if self.input is not None:
            self.input.close()
            self.input = None
        if self.ipc is not None:
            self.ipc.close()
            self.ipc = None

    # Windows ----------------------------------------------------------------------

    def _view(self, window: int) -> dict:
        for view in self.ipc.views():
            if view["id"] == window:
                return view
        raise LookupError(f"sway has no window {window}")

    def windows(self, pids: set[int], title: Optional[str] = None) -> list:
        views = [view for view in self.ipc.views()
                 if view["pid"] in pids and view.get("visible")
                 and (title is None or view.get("name") == title)]
        views.sort(key=lambda view: view["window_rect"]["width"] * view["window_rect"]["height"],
                   reverse=True)
        return [view["id"] for view in views]

    def title(self, window: int) -> str:
        return self._view(window).get("name") or ""

    def close(self, window: int) -> None:
        """As the title bar's close button does: the compositor's close request."""
        self.ipc.command(f"[con_id={window}] kill")

    def geometry(self, window: int) -> Geometry:
        view = self._view(window)
        rect, inner = view["rect"], view["window_rect"]
        return Geometry(rect["x"] + inner["x"], rect["y"] + inner["y"], inner["width"],
                        inner["height"], bool(view.get("visible")))

    def resize(self, window: int, width: int, height: int) -> None:
        # sway sizes the whole frame: its borders and the title bar above.
        view = self._view(window)
        outer, inner = view["rect"], view["window_rect"]
        frame_width = outer["width"] - inner["width"]
        frame_height = outer["height"] - inner["height"] + view["deco_rect"]["height"]
        self.ipc.command(f"[con_id={window}] resize set width {width + frame_width} px "
                         f"height {height + frame_height} px")

    def activate(self, window: int) -> None:
        self.ipc.command(f"[con_id={window}] focus")
        wait_until(lambda: self._view(window).get("focused"), 10, what="sway to focus the window")

    def send_away(self, window: int) -> None:
        """sway does not minimise: another workspace is shown."""
        self.ipc.command("workspace orvelin-away")
        wait_until(lambda: not self._view(window).get("visible"), 10,
                   what="the window to leave the screen")

    # Input -----------------------------------------------------------------------

    def move_pointer(self, x: int, y: int) -> None:
        self.input.move(x, y)

    def mouse_button(self, button: int, pressed: bool) -> None:
        self.input.button(button, pressed)

    def double_click(self, button: int = 1) -> None:
        for count in range(2):
            if count:
                time.sleep(0.08)
            self.input.button(button, True)
            self.input.button(button, False)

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
