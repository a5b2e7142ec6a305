#!/usr/bin/env python3
"""Checks that every #include in src/ points down the layers, never up.

Each folder of src/ is one layer; LAYERS lists them from the bottom up. A
file may include headers of its own layer and of the layers below it. Layers
on the same level (the two back ends) do not include each other. Nor may a
file declare names in the namespace of a layer above or beside it: a forward
declaration (`namespace orvelin::menus { class MenuHost; }` in shell) is an
upward dependency that no #include shows. Only the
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

# The namespace inside `orvelin` that each layer's names live in; base's live
# in `orvelin` itself.
NAMESPACES = {
    "acl": "acl",
    "identity": "identity",
    "shell": "shell",
    "bridge": "bridge",
    "menus": "menus",
    "headless": "platform/headless",
    "gtk": "platform/gtk",
    "app": "app",
}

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

# What is not code for the namespace scan: comments, string and character
# literals, and preprocessor lines (a macro's braces need not balance).
NOT_CODE = re.compile(r'//[^\n]*|/\*.*?\*/|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'|'
                      r'^[ \t]*#(?:[^\n]*\\\n)*[^\n]*', re.S | re.M)
BRACES = re.compile(r'\bnamespace\s+([A-Za-z_][\w:]*)\s*\{|\{|\}')
DECLARED = re.compile(r'\b(?:class|struct|union|enum(?:\s+class|\s+struct)?)\s+([A-Za-z_]\w*)|'
                      r'\busing\s+([A-Za-z_]\w*)\s*=')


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


def code_only(text: str) -> str:
    """The text with comments, literals and preprocessor lines blanked out,
    line numbers and offsets kept."""
    return NOT_CODE.sub(lambda m: re.sub(r"[^\n]", " ", m.group(0)), text)


def foreign_namespaces(text: str, own: str, level: dict):
    """(line, namespace, layer, declared names) for each namespace block of a
    layer above or beside `own` that the text opens."""
    code = code_only(text)
    stack = []  # per open brace: the namespace path inside it, and its start if foreign
    found = []
    for match in BRACES.finditer(code):
        outer = stack[-1][0] if stack else []
        if match.group(1):
            path = outer + match.group(1).split("::")
            layer = NAMESPACES.get(path[1]) if len(path) > 1 and path[0] == "orvelin" else None
            foreign = layer is not None and layer != own and level[layer] >= level[own]
            # Only the outermost foreign block is reported.
            if foreign and not any(start is not None for _, start, _ in stack):
                stack.append((path, match.end(), layer))
            else:
                stack.append((path, None, None))
        elif match.group(0) == "{":
            stack.append((outer, None, None))
        elif stack:
            path, start, layer = stack.pop()
            if start is not None:
                body = code[start:match.start()]
                names = [m.group(1) or m.group(2) for m in DECLARED.finditer(body)]
                line = code.count("\n", 0, start) + 1
                found.append((line, "::".join(path[1:]), layer, names))
    return found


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
        for line, namespace, other, names in foreign_namespaces(text, own, level):
            where = f"src/{relative}:{line}"
            relation = "a layer above it" if level[other] > level[own] else "a layer beside it"
            if names:
                for name in names:
                    faults.append(f"{where}: {own} declares {namespace}::{name}, a name of "
                                  f"{other}, {relation}")
            else:
                faults.append(f"{where}: {own} opens namespace {namespace} of {other}, {relation}")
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
