#!/usr/bin/env python3
"""Writes a package kind's code into a program file's bundle-type marker, in place.

    write_bundle_marker.py <program file> <code>

The program carries "__BRIDGE_BUNDLE_TYPE_VAR_UNK" in its data and answers its
bundle type from the three letters at the end. They are overwritten with
``code`` (three capital letters); nothing else in the file changes. It fails,
changing nothing, unless the unwritten marker occurs exactly once: a second
copy could be the one the program reads, and none means the file is not the
program or was marked already.

Exit status: 0 when written, 1 when the file does not qualify, 2 on bad usage.
"""

import re
import sys

MARKER_PREFIX = b"__BRIDGE_BUNDLE_TYPE_VAR_"
UNWRITTEN = MARKER_PREFIX + b"UNK"


class MarkerError(Exception):
    pass


def write_marker(path, code):
    """Overwrites the code of the single unwritten marker in ``path`` with ``code``."""
    if not re.fullmatch(r"[A-Z]{3}", code):
        raise ValueError(f"the code must be three capital letters, not {code!r}")
    with open(path, "r+b") as program:
        data = program.read()
        count = data.count(UNWRITTEN)
        if count != 1:
            raise MarkerError(f"{path}: expected the marker {UNWRITTEN.decode()} exactly once, "
                              f"found it {count} times")
        program.seek(data.index(UNWRITTEN) + len(MARKER_PREFIX))
        program.write(code.encode("ascii"))


def main(argv):
    if len(argv) != 3:
        print(f"usage: {argv[0]} <program file> <code>", file=sys.stderr)
        return 2
    try:
        write_marker(argv[1], argv[2])
    except ValueError as error:
        print(error, file=sys.stderr)
        return 2
    except (MarkerError, OSError) as error:
        print(error, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
