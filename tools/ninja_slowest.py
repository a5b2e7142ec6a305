#!/usr/bin/env python3
"""The slowest steps of the last build of a Ninja build folder.

    tools/ninja_slowest.py BUILD_FOLDER [COUNT]

reads BUILD_FOLDER/.ninja_log (which Ninja writes on every build) and prints
the COUNT (default 10) slowest steps of the latest run of each output, in
seconds of wall time, with the sum of them all. Wall time on a busy machine
says little; a step served by ccache takes a fraction of a second.
"""

import sys
from pathlib import Path


def main() -> int:
    if len(sys.argv) not in (2, 3):
        print(__doc__.strip(), file=sys.stderr)
        return 2
    log = Path(sys.argv[1]) / ".ninja_log"
    count = int(sys.argv[2]) if len(sys.argv) == 3 else 10
    steps = {}
    for line in log.read_text().splitlines():
        if line.startswith("#"):
            continue
        start, end, _mtime, output, _hash = line.split("\t")
        steps[output] = (int(end) - int(start)) / 1000  # a later line is a later build
    total = sum(steps.values())
    for output, seconds in sorted(steps.items(), key=lambda item: -item[1])[:count]:
        print(f"{seconds:8.2f} s  {output}")
    print(f"{total:8.2f} s  in all, {len(steps)} steps")
    return 0


if __name__ == "__main__":
    sys.exit(main())
