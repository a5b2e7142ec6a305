"""The program's accessibility tree, read over the session's accessibility bus.

GTK exports every window, menu bar, menu item and title-bar button on the
AT-SPI bus of the session, on X11 and on Wayland alike. The tests read titles,
roles, states and screen rectangles from it, and on Wayland, where no tool can
send input to the compositor's headless back end, they press buttons and
choose menu items through the objects' own actions.

Standard library only: the D-Bus messages are spoken directly over the bus's
unix socket.
"""

from __future__ import annotations

import os
import socket
import struct
import time
from dataclasses import dataclass
from typing import Iterator, Optional

# AT-SPI numbers: the coordinate type of the screen, and states.
SCREEN_COORDS = 0
STATE_ACTIVE = 1
STATE_CHECKED = 4
STATE_FOCUSED = 12
STATE_SENSITIVE = 24
STATE_SHOWING = 25


class DBusConnection:
    """Method calls on a D-Bus bus, spoken directly over its unix socket.

    Reading the accessibility tree takes hundreds of calls per test; a process
    per call (busctl, gdbus) costs tens of milliseconds each on a loaded
    machine, this a fraction of one. Only what those calls need is here: no
    file descriptors, and signals are skipped.
    """

    _ALIGN = {"y": 1, "b": 4, "n": 2, "q": 2, "i": 4, "u": 4, "x": 8, "t": 8, "d": 8, "h": 4,
              "s": 4, "o": 4, "g": 1, "v": 1, "a": 4, "(": 8, "{": 8}
    _FIXED = {"y": "B", "b": "I", "n": "h", "q": "H", "i": "i", "u": "I", "x": "q", "t": "Q",
              "d": "d", "h": "I"}

    def __init__(self, address: str, timeout: float = 10.0):
        kind, _, rest = address.partition(":")
        params = dict(part.split("=", 1) for part in rest.split(",") if "=" in part)
        if kind != "unix" or not ({"path", "abstract"} & params.keys()):
            raise ValueError(f"unsupported bus address {address!r}")
        target = params["path"] if "path" in params else "\0" + params["abstract"]
        self._socket = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self._socket.settimeout(timeout)
        self._socket.connect(target)
        self._buffer = b""
        self._serial = 0
        self._socket.sendall(b"\0AUTH EXTERNAL " + str(os.getuid()).encode().hex().encode()
                             + b"\r\n")
        while b"\r\n" not in self._buffer:
            self._receive()
        line, _, self._buffer = self._buffer.partition(b"\r\n")
        if not line.startswith(b"OK"):
            raise RuntimeError(f"the bus refused us: {line!r}")
        self._socket.sendall(b"BEGIN\r\n")
        self.call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "Hello")

    def close(self) -> None:
        self._socket.close()

    def _receive(self) -> None:
        chunk = self._socket.recv(65536)
        if not chunk:
            raise ConnectionError("the bus closed the connection")
        self._buffer += chunk

    def _take(self, count: int) -> bytes:
        while len(self._buffer) < count:
            self._receive()
        data, self._buffer = self._buffer[:count], self._buffer[count:]
        return data

    @staticmethod
    def _pad(out: bytearray, alignment: int) -> None:
        out.extend(b"\0" * (-len(out) % alignment))

    @classmethod
    def _write(cls, out: bytearray, code: str, value) -> None:
        """Appends one value of a basic type (s, o, g, u, i)."""
        if code == "g":
            data = value.encode()
            out += bytes([len(data)]) + data + b"\0"
        elif code in "so":
            cls._pad(out, 4)
            data = value.encode()
            out += struct.pack("<I", len(data)) + data + b"\0"
        elif code in "ui":
            cls._pad(out, 4)
            out += struct.pack("<I" if code == "u" else "<i", value)
        else:
            raise ValueError(f"cannot write type {code!r}")

    def call(self, destination: str, path: str, interface: str, member: str,
             signature: str = "", *args) -> tuple:
        """Calls a method and returns the values of its reply; an error reply raises RuntimeError."""
        self._serial += 1
        body = bytearray()
        for code, value in zip(signature, args):
            self._write(body, code, value)
        fields = [(1, "o", path), (2, "s", interface), (3, "s", member), (6, "s", destination)]
        if signature:
            fields.append((8, "g", signature))
        header = bytearray(b"l\x01\x00\x01" + struct.pack("<III", len(body), self._serial, 0))
        for code, kind, value in fields:
            self._pad(header, 8)
            header.append(code)
            self._write(header, "g", kind)
            self._write(header, kind, value)
        struct.pack_into("<I", header, 12, len(header) - 16)
        self._pad(header, 8)
        self._socket.sendall(bytes(header + body))
        while True:
            kind, reply_to, values = self._read_message()
            if reply_to != self._serial:
                continue  # a signal, or a late reply to nothing we wait for
            if kind == 3:
                raise RuntimeError(f"{interface}.{member} on {path}: {values}")
            return values

    def _read_message(self) -> tuple[int, Optional[int], tuple]:
        fixed = self._take(16)
        endian = "<" if fixed[:1] == b"l" else ">"
        body_length, _, fields_length = struct.unpack(endian + "III", fixed[4:16])
        header_length = 16 + fields_length + (-(16 + fields_length) % 8)
        data = fixed + self._take(header_length - 16 + body_length)
        fields = dict(_Reader(data, endian, 12).read("a(yv)"))
        reader = _Reader(data, endian, header_length)
        values = tuple(reader.read(code) for code in _Reader.split(fields.get(8, "")))
        return fixed[1], fields.get(5), values


class _Reader:
    """Reads D-Bus values from a message; offsets count from the message's start."""

    def __init__(self, data: bytes, endian: str, offset: int):
        self.data, self.endian, self.offset = data, endian, offset

    @staticmethod
    def split(signature: str) -> list[str]:
        """The complete types of a signature: "a(so)u" -> ["a(so)", "u"]."""
        types, index = [], 0
        while index < len(signature):
            start = index
            while signature[index] == "a":
                index += 1
            if signature[index] in "({":
                depth = 0
                while True:
                    depth += signature[index] in "({"
                    depth -= signature[index] in ")}"
                    index += 1
                    if depth == 0:
                        break
            else:
                index += 1
            types.append(signature[start:index])
        return types

    def align(self, alignment: int) -> None:
        self.offset += -self.offset % alignment

    def unpack(self, fmt: str):
        size = struct.calcsize(fmt)
        self.align(size)
        (value,) = struct.unpack_from(self.endian + fmt, self.data, self.offset)
        self.offset += size
        return value

    def read(self, code: str):
        first = code[0]
        if first in DBusConnection._FIXED:
            return self.unpack(DBusConnection._FIXED[first])
        if first in "sog":
            length = self.data[self.offset] if first == "g" else self.unpack("I")
            self.offset += first == "g"
            text = self.data[self.offset:self.offset + length].decode("utf-8", "replace")
            self.offset += length + 1
            return text
        if first == "v":
            return self.read(self.read("g"))
        if first == "a":
            length = self.unpack("I")
            self.align(DBusConnection._ALIGN[code[1]])
            end, items = self.offset + length, []
            while self.offset < end:
                items.append(self.read(code[1:]))
            return items
        if first in "({":
            self.align(8)
            return tuple(self.read(inner) for inner in self.split(code[1:-1]))
        raise ValueError(f"cannot read type {code!r}")


@dataclass(frozen=True)
class Node:
    bus: str
    path: str


class AccessibilityTree:
    """The program's accessible objects, read from the accessibility bus of the display's session."""

    def __init__(self, display):
        self.display = display
        self._bus: Optional[DBusConnection] = None
        self._box: Optional[Node] = None

    def close(self) -> None:
        if self._bus is not None:
            self._bus.close()
            self._bus = None

    @property
    def bus(self) -> DBusConnection:
        if self._bus is None:
            session = DBusConnection(self.display.bus_address)
            try:
                (address,) = session.call("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus",
                                          "GetAddress")
            finally:
                session.close()
            self._bus = DBusConnection(address)
        return self._bus

    def _call(self, node: Node, interface: str, method: str, signature: str = "", *args):
        return self.bus.call(node.bus, node.path, interface, method, signature, *args)

    def children(self, node: Node) -> list[Node]:
        (children,) = self._call(node, "org.a11y.atspi.Accessible", "GetChildren")
        return [Node(bus, path) for bus, path in children]

    def name(self, node: Node) -> str:
        (name,) = self._call(node, "org.freedesktop.DBus.Properties", "Get", "ss",
                             "org.a11y.atspi.Accessible", "Name")
        return name

    def role(self, node: Node) -> str:
        return self._call(node, "org.a11y.atspi.Accessible", "GetRoleName")[0]

    def states(self, node: Node) -> set[int]:
        (words,) = self._call(node, "org.a11y.atspi.Accessible", "GetState")
        return {word * 32 + bit for word, bits in enumerate(words) for bit in range(32)
                if bits >> bit & 1}

    def extents(self, node: Node) -> tuple[int, int, int, int]:
        return self._call(node, "org.a11y.atspi.Component", "GetExtents", "u", SCREEN_COORDS)[0]

    def showing(self, node: Node) -> bool:
        return STATE_SHOWING in self.states(node)

    def centre(self, node: Node, timeout: float = 10.0) -> tuple[int, int]:
        """The object's centre on the screen, once it has a place there: one just
        made (a menu bar being rebuilt) reports G_MININT until GTK lays it out."""
        deadline = time.monotonic() + timeout
        while True:
            x, y, width, height = self.extents(node)
            if x > -(1 << 30) and y > -(1 << 30) and width > 0 and height > 0:
                return x + width // 2, y + height // 2
            if time.monotonic() > deadline:
                raise TimeoutError(f"the object has no place on the screen: {(x, y, width, height)}")
            time.sleep(0.05)

    def names(self, nodes: list[Node]) -> list[str]:
        return [self.name(node) for node in nodes]

    def applications(self) -> list[Node]:
        return self.children(Node("org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root"))

    def _find_box(self) -> Optional[Node]:
        """The box of the window titled "Orvelin" that holds the menu bar and the web view."""
        for application in self.applications():
            try:
                frames = [f for f in self.children(application) if self.name(f) == "Orvelin"]
            except RuntimeError:
                continue  # an application that went away meanwhile
            for frame in frames:
                for box in self.children(frame):
                    if any(self.role(child) == "menu bar" for child in self.children(box)):
                        return box
        return None

    def menu_bar(self) -> Optional[Node]:
        """The window's menu bar, looked up afresh each time: a new bar is a new object.
        The box around it lives as long as the window and is found once."""
        if self._box is None:
            self._box = self._find_box()
        for child in self.children(self._box) if self._box else []:
            if self.role(child) == "menu bar":
                return child
        return None

    def title_nodes(self) -> dict[str, Node]:
        """The menus of the bar by title, in order."""
        bar = self.menu_bar()
        nodes = self.children(bar) if bar else []
        return dict(zip(self.names(nodes), nodes))

    def titles(self) -> list[str]:
        return list(self.title_nodes())

    def title(self, name: str) -> Node:
        nodes = self.title_nodes()
        if name not in nodes:
            raise LookupError(f"no menu titled {name!r} in the bar {list(nodes)}")
        return nodes[name]

    def process_id(self, node: Node) -> int:
        """The process that owns an object, as the accessibility bus knows it."""
        (pid,) = self.bus.call("org.freedesktop.DBus", "/org/freedesktop/DBus",
                               "org.freedesktop.DBus", "GetConnectionUnixProcessID", "s", node.bus)
        return pid

    def windows(self, pids: set[int], name: Optional[str] = None) -> list[Node]:
        """The showing top-level windows of the processes ``pids`` (named ``name`` if given)."""
        found = []
        for application in self.applications():
            try:
                if self.process_id(application) not in pids:
                    continue
                found.extend(w for w in self.children(application)
                             if (name is None or self.name(w) == name) and self.showing(w))
            except RuntimeError:
                continue  # an application that went away meanwhile
        return found

    def descendants(self, node: Node, depth: int) -> Iterator[Node]:
        """Every object below ``node`` down to ``depth`` levels, parents first."""
        for child in self.children(node):
            yield child
            if depth > 1:
                yield from self.descendants(child, depth - 1)

    def do_action(self, node: Node, action: str) -> None:
        """Performs one of the object's actions by its name ("Click", "activate", ...)."""
        (actions,) = self._call(node, "org.a11y.atspi.Action", "GetActions")
        names = [entry[0] for entry in actions]
        if action not in names:
            raise LookupError(f"{self.role(node)} {self.name(node)!r} has no action {action!r}, "
                              f"only {names}")
        self._call(node, "org.a11y.atspi.Action", "DoAction", "i", names.index(action))
