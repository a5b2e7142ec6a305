"""A virtual pointer and keyboard in a Wayland session, as a person's mouse and keyboard are.

A compositor without input hardware (a headless back end) advertises a seat
with no capabilities: its clients get no pointer and no keyboard at all, and
GTK cannot open a pop-up or start a window move without a recent input event.
This client asks the compositor for one virtual pointer and one virtual
keyboard (the wlr virtual-pointer and the virtual-keyboard protocols) and
keeps both for as long as it is open, so that every client of the session
sees a seat with both devices, from the first event to the last, as on a
desktop. Tools that create a keyboard for each call and drop it afterwards
make the seat lose and regain its keyboard around every key, which drops
keys that arrive before a client has set up its keyboard again.

Python's standard library only: the Wayland wire protocol is spoken directly
over the compositor's unix socket (requests only; events are read to follow
the registry and to wait for round trips).
"""

from __future__ import annotations

import array
import os
import socket
import struct
import time
from typing import Iterable, Optional

# Linux input event codes of the mouse buttons (linux/input-event-codes.h).
BUTTONS = {1: 0x110, 2: 0x112, 3: 0x111}

# The keys this keyboard has, by their XKB keysym names. Each gets a keycode
# of its own (from 9 on, so evdev code = keycode - 8); a key is typed with
# the modifiers sent in the same step.
NAMED_KEYS = ["Escape", "Return", "Tab", "BackSpace", "Delete", "space", "Up", "Down", "Left",
              "Right", "Home", "End", "Page_Up", "Page_Down", "F1", "F2", "F3", "F4", "F5",
              "F6", "F7", "F8", "F9", "F10", "F11", "F12", "minus", "equal", "comma", "period",
              "slash"]
KEYSYMS = [chr(c) for c in range(ord("a"), ord("z") + 1)] + [str(d) for d in range(10)] + NAMED_KEYS
# What Shift makes of a key, as on a US keyboard: a key of a real keyboard has
# two levels, and toolkits match Ctrl+Shift+letter shortcuts knowing that Shift
# picked the second one ("H" on the key of "h"). Keys not named here have one
# level, as Escape or F1 have.
SHIFTED = {**{chr(c): chr(c).upper() for c in range(ord("a"), ord("z") + 1)},
           "1": "exclam", "2": "at", "3": "numbersign", "4": "dollar", "5": "percent",
           "6": "asciicircum", "7": "ampersand", "8": "asterisk", "9": "parenleft",
           "0": "parenright", "minus": "underscore", "equal": "plus", "comma": "less",
           "period": "greater", "slash": "question"}
# Modifier names (as xdotool spells them) -> the real modifier's mask in the
# keymap below (the order of xkbcommon's core modifiers).
MODIFIERS = {"shift": 1, "ctrl": 4, "control": 4, "alt": 8, "super": 64}
ALIASES = {"enter": "Return", "esc": "Escape", "up": "Up", "down": "Down", "left": "Left",
           "right": "Right"}


def keymap_text() -> str:
    codes = "".join(f"<K{i}> = {i + 9};\n" for i in range(len(KEYSYMS)))
    levels = [", ".join([name, SHIFTED[name]] if name in SHIFTED else [name]) for name in KEYSYMS]
    symbols = "".join(f"key <K{i}> {{ [ {names} ] }};\n" for i, names in enumerate(levels))
    return ("xkb_keymap {\n"
            f"xkb_keycodes \"orvelin\" {{ minimum = 8; maximum = {len(KEYSYMS) + 9};\n{codes}}};\n"
            "xkb_types \"orvelin\" { include \"complete\" };\n"
            "xkb_compatibility \"orvelin\" { include \"complete\" };\n"
            f"xkb_symbols \"orvelin\" {{\n{symbols}}};\n"
            "};\n")


def parse_combo(combo: str) -> tuple[int, int]:
    """"ctrl+shift+h" -> (modifier mask, evdev code of h)."""
    *mods, key = combo.split("+")
    mask = 0
    for mod in mods:
        if mod.lower() not in MODIFIERS:
            raise ValueError(f"unknown modifier {mod!r} in {combo!r}")
        mask |= MODIFIERS[mod.lower()]
    name = ALIASES.get(key.lower(), key)
    if len(name) == 1 and name.isupper():
        name, mask = name.lower(), mask | MODIFIERS["shift"]
    if name not in KEYSYMS:
        raise ValueError(f"no key {key!r} on the virtual keyboard")
    return mask, KEYSYMS.index(name) + 1


class WaylandError(RuntimeError):
    pass


class VirtualInput:
    """One pointer and one keyboard on the compositor's first seat.

    ``width`` x ``height`` is the output layout in logical pixels: absolute
    pointer positions are given in it.
    """

    def __init__(self, socket_path: str, width: int, height: int, timeout: float = 10.0):
        self.width, self.height = width, height
        self._socket = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self._socket.settimeout(timeout)
        self._socket.connect(socket_path)
        self._buffer = b""
        self._next_id = 2  # 1 is wl_display
        self._globals: dict[str, tuple[int, int]] = {}
        self._done: set[int] = set()
        try:
            registry = self._new_id()
            self._request(1, 1, struct.pack("<I", registry))  # wl_display.get_registry
            self._registry = registry
            self.roundtrip()
            seat = self._bind("wl_seat", 1)
            pointer_manager = self._bind("zwlr_virtual_pointer_manager_v1", 1)
            keyboard_manager = self._bind("zwp_virtual_keyboard_manager_v1", 1)
            self._pointer = self._new_id()
            self._request(pointer_manager, 0, struct.pack("<II", seat, self._pointer))
            self._keyboard = self._new_id()
            self._request(keyboard_manager, 0, struct.pack("<II", seat, self._keyboard))
            self._send_keymap()
            self.roundtrip()
        except BaseException:
            self._socket.close()
            raise

    def close(self) -> None:
        try:
            self._request(self._pointer, 8, b"")   # zwlr_virtual_pointer_v1.destroy
            self._request(self._keyboard, 3, b"")  # zwp_virtual_keyboard_v1.destroy
            self.roundtrip()
        except (OSError, WaylandError):
            pass
        self._socket.close()

    # The wire ------------------------------------------------------------------

    def _new_id(self) -> int:
        self._next_id += 1
        return self._next_id - 1

    @staticmethod
    def _string(text: str) -> bytes:
        data = text.encode() + b"\0"
        return struct.pack("<I", len(data)) + data + b"\0" * (-len(data) % 4)

    def _request(self, object_id: int, opcode: int, args: bytes, fds: Iterable[int] = ()) -> None:
        message = struct.pack("<II", object_id, (8 + len(args)) << 16 | opcode) + args
        fds = list(fds)
        if fds:
            self._socket.sendmsg([message], [(socket.SOL_SOCKET, socket.SCM_RIGHTS,
                                              array.array("i", fds))])
        else:
            self._socket.sendall(message)

    def _bind(self, interface: str, version: int) -> int:
        if interface not in self._globals:
            raise WaylandError(f"the compositor offers no {interface}")
        name, offered = self._globals[interface]
        new = self._new_id()
        self._request(self._registry, 0, struct.pack("<I", name) + self._string(interface)
                      + struct.pack("<II", min(version, offered), new))
        return new

    def roundtrip(self) -> None:
        """Waits until the compositor has handled every request sent so far."""
        callback = self._new_id()
        self._request(1, 0, struct.pack("<I", callback))  # wl_display.sync
        while callback not in self._done:
            self._read_event()
        self._done.discard(callback)

    def _take(self, count: int) -> bytes:
        while len(self._buffer) < count:
            chunk = self._socket.recv(65536)
            if not chunk:
                raise WaylandError("the compositor closed the connection")
            self._buffer += chunk
        data, self._buffer = self._buffer[:count], self._buffer[count:]
        return data

    def _read_event(self) -> None:
        object_id, word = struct.unpack("<II", self._take(8))
        size, opcode = word >> 16, word & 0xFFFF
        body = self._take(size - 8)
        if object_id == 1 and opcode == 0:  # wl_display.error
            failed, code, length = struct.unpack_from("<III", body)
            raise WaylandError(f"protocol error {code} on object {failed}: "
                               f"{body[12:12 + length - 1].decode(errors='replace')}")
        if object_id == getattr(self, "_registry", None) and opcode == 0:  # global
            name, length = struct.unpack_from("<II", body)
            interface = body[8:8 + length - 1].decode()
            (version,) = struct.unpack_from("<I", body, 8 + length + (-length % 4))
            self._globals.setdefault(interface, (name, version))
        elif opcode == 0 and object_id not in (1, getattr(self, "_registry", None)):
            self._done.add(object_id)  # wl_callback.done (other objects send no events we ask for)

    # Devices -------------------------------------------------------------------

    def _send_keymap(self) -> None:
        data = keymap_text().encode() + b"\0"
        fd = os.memfd_create("orvelin-keymap", os.MFD_CLOEXEC)
        try:
            os.write(fd, data)
            # zwp_virtual_keyboard_v1.keymap(format XKB_V1, fd, size)
            self._request(self._keyboard, 0, struct.pack("<II", 1, len(data)), fds=[fd])
        finally:
            os.close(fd)

    @staticmethod
    def _now() -> int:
        return int(time.monotonic() * 1000) & 0xFFFFFFFF

    def move(self, x: float, y: float) -> None:
        """Puts the pointer at (x, y) of the output layout."""
        x = max(0, min(self.width - 1, round(x)))
        y = max(0, min(self.height - 1, round(y)))
        self._request(self._pointer, 1, struct.pack("<IIIII", self._now(), x, y, self.width,
                                                    self.height))
        self._request(self._pointer, 4, b"")  # frame
        self.roundtrip()

    def button(self, button: int, pressed: bool) -> None:
        self._request(self._pointer, 2, struct.pack("<III", self._now(), BUTTONS[button],
                                                    1 if pressed else 0))
        self._request(self._pointer, 4, b"")
        self.roundtrip()

    def _modifiers(self, mask: int) -> None:
        self._request(self._keyboard, 2, struct.pack("<IIII", mask, 0, 0, 0))

    def key(self, combo: str, hold: float = 0.02) -> None:
        """Presses and releases one key with its modifiers ("ctrl+w", "Escape")."""
        mask, code = parse_combo(combo)
        if mask:
            self._modifiers(mask)
        self._request(self._keyboard, 1, struct.pack("<III", self._now(), code, 1))
        self.roundtrip()
        time.sleep(hold)
        self._request(self._keyboard, 1, struct.pack("<III", self._now(), code, 0))
        if mask:
            self._modifiers(0)
        self.roundtrip()


def main(argv: Optional[list[str]] = None) -> int:
    """By hand: wayland_input.py SOCKET key ctrl+w | move X Y | click BUTTON."""
    import sys
    args = sys.argv[1:] if argv is None else argv
    device = VirtualInput(args[0], 1920, 1080)
    try:
        if args[1] == "key":
            for combo in args[2:]:
                device.key(combo)
        elif args[1] == "move":
            device.move(float(args[2]), float(args[3]))
        elif args[1] == "click":
            device.button(int(args[2]), True)
            device.button(int(args[2]), False)
    finally:
        device.close()
    return 0


if __name__ == "__main__":
    raise SystemExit(main())
