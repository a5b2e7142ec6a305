#!/usr/bin/env python3
"""Checks that every #include in src/ points down the layers, never up.

Each folder of src/ is one layer; LAYERS lists them from the bottom up. A
file may include headers of its own layer and of the layers below it. Layers
on the same level (the two back ends) do not include each other. Only the
GTK back end includes GTK, GLib or WebKitGTK headers, and only back ends
(src/platform/) include headers that exist on Linux alone or read /proc:
everything else builds unchanged for any system a back end is written for.

    python3 tools/check_layers.py [source root]

Prints one line per fault and exits with 1 if there is any.
"""

import re
import sys
from pathlib import Path

# From the bottom up; a tuple is one level of layers that know nothing of each other.
LAYERS = [
    "base",
    "acl",
    "identity",
    "shell",
    "bridge",
    "menus",
    ("platform/headless", "platform/gtk"),
    "app",
]

# Headers only the GTK back end may include.
TOOLKIT_HEADERS = re.compile(r"<(gtk|gdk|glib|gio|gobject|webkit2|jsc|libsoup)[/.-]")
TOOLKIT_LAYER = "platform/gtk"

# Headers of Linux alone (POSIX and the C/C++ libraries are fine everywhere),
# and the Linux process file system; portable code asks a back end instead.
PLATFORM_FOLDER = "platform/"
LINUX_HEADERS = re.compile(r"<(linux/|asm/|sys/(random|prctl|epoll|inotify|signalfd|eventfd|"
                           r"timerfd|sysinfo|sysmacros|vfs|fsuid|personality|klog)\.h|"
                           r"mntent\.h|features\.h|gnu/)")
PROC_PATH = re.compile(r'"/proc(/|")')

INCLUDE = re.compile(r'^[ \t]*#[ \t]*include[ \t]*(["<][^">]+[">])', re.M)


def levels() -> dict:
    level = {}
    for index, entry in enumerate(LAYERS):
        for layer in entry if isinstance(entry, tuple) else (entry,):
            level[layer] = index
    return level


def layer_of(path: str, level: dict):
    """The layer a path inside src/ belongs to (the longest matching folder)."""
    best = None
    for layer in level:
        if (path == layer or path.startswith(layer + "/")) and (best is None or len(layer) > len(best)):
            best = layer
    return best


def check(root: Path) -> list:
    level = levels()
    faults = []
    src = root / "src"
    for file in sorted(src.rglob("*")):
        if file.suffix not in {".h", ".cpp"}:
            continue
        relative = file.relative_to(src).as_posix()
        own = layer_of(relative, level)
        if own is None:
            faults.append(f"src/{relative}: in no layer (add its folder to tools/check_layers.py)")
            continue
        text = file.read_text(encoding="utf-8")
        for match in INCLUDE.finditer(text):
            target = match.group(1)
            line = text.count("\n", 0, match.start()) + 1
            where = f"src/{relative}:{line}"
            if target.startswith("<"):
                if TOOLKIT_HEADERS.match(target) and own != TOOLKIT_LAYER:
                    faults.append(f"{where}: {target} is for the GTK back end only")
                elif LINUX_HEADERS.match(target) and not own.startswith(PLATFORM_FOLDER):
                    faults.append(f"{where}: {target} exists on Linux only; portable code "
                                  "asks the back end")
                continue
            header = target[1:-1]
            other = layer_of(header, level)
            if other is None:
                if (src / header).exists():
                    faults.append(f"{where}: {header} is in no layer")
                continue  # a generated or local header, not one of the layers
            if level[other] > level[own]:
                faults.append(f"{where}: {own} includes {header}, a layer above it ({other})")
            elif level[other] == level[own] and other != own:
                faults.append(f"{where}: {own} includes {header} of {other}, a layer beside it")
        if not own.startswith(PLATFORM_FOLDER):
            for match in PROC_PATH.finditer(text):
                line = text.count("\n", 0, match.start()) + 1
                faults.append(f"src/{relative}:{line}: reads /proc, which Linux alone has; "
                              "portable code asks the back end")
    return faults


def main() -> int:
    root = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(__file__).resolve().parents[1]
    faults = check(root)
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
