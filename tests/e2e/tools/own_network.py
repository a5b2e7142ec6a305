#!/usr/bin/env python3
"""Runs a command in a network of its own: a new network namespace with its
loopback up and nothing else.

    own_network.py COMMAND [ARGUMENT...]
    own_network.py --check

The program under test loads a URL compiled into it (a fixed port on
127.0.0.1), so two test processes serving that port on one machine would
answer each other's program. In a network of its own each test process has
the port to itself, and ctest can run them side by side. Unix sockets in the
file system (X displays, Wayland compositors, session buses) are not
affected; abstract ones are the namespace's own, as everything that uses
them runs inside it too.

Making a network namespace needs root (CAP_SYS_ADMIN). Where it cannot be
made, the command runs in the machine's network as it is, and the tests
fall back to taking turns on the port (harness.PageServer locks it);
``--check`` exits 0 when it can be made and 1 otherwise (CMake asks, to know
whether the tests may run in parallel).
"""

import ctypes
import fcntl
import os
import socket
import struct
import sys

CLONE_NEWNET = 0x40000000
SIOCGIFFLAGS = 0x8913
SIOCSIFFLAGS = 0x8914
IFF_UP = 0x1


def own_network() -> bool:
    """Moves this process into a new network namespace with its loopback up;
    False (and nothing changed) where that is not allowed."""
    libc = ctypes.CDLL(None, use_errno=True)
    if libc.unshare(CLONE_NEWNET) != 0:
        return False
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as probe:
        request = struct.pack("16sH14x", b"lo", 0)
        flags = struct.unpack("16sH", fcntl.ioctl(probe, SIOCGIFFLAGS, request)[:18])[1]
        fcntl.ioctl(probe, SIOCSIFFLAGS, struct.pack("16sH14x", b"lo", flags | IFF_UP))
    return True


def main(argv: list) -> int:
    if argv == ["--check"]:
        return 0 if own_network() else 1
    if not argv:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    own_network()
    os.execvp(argv[0], argv)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
