"""What the benchmark drivers (bench/*/run.py) share.

Each driver puts this directory on its import path and imports this module,
which in turn makes the end-to-end harness (tests/e2e/harness.py) importable:

    sys.path.insert(0, str(Path(__file__).resolve().parents[1]))
    import benchlib  # noqa: E402
    from harness import App, html_page  # noqa: E402

It holds the options every driver takes (the build tree, the programs, the
port of the compiled-in URL, the time-out and the JSON file), finding and
checking the programs, the private display with the page server, the page's
wait for the driver's go, the load-average lines and the statistics.
"""

import argparse
import contextlib
import json
import math
import os
import statistics
import sys
from pathlib import Path
from typing import Callable, Iterator, Optional

ROOT = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / "tests" / "e2e"))

from harness import PROCESS_ROLES, Display, PageServer  # noqa: E402

# The program of a build tree.
ORVELIN = "src/orvelin"
# The bare WebKitGTK program of the engine benchmark (bench/engine/raw_ipc.c).
BARE_ENGINE = "bench/engine/orvelin_bench_raw_ipc"

# The columns of the CPU and memory figures: a program's processes by role.
ROLES = PROCESS_ROLES


def parse_options(doc: str, add_own: Callable[[argparse.ArgumentParser], None], *, build: str,
                  port: int, timeout: float, build_help: Optional[str] = None,
                  port_help: Optional[str] = None, programs: Optional[dict] = None,
                  json_help: Optional[str] = "also write every measurement here") -> argparse.Namespace:
    """Parses a driver's command line: --build (``build`` below the repository),
    --orvelin, one option for each other program in ``programs`` (option name:
    help), --port, then the driver's own options (``add_own``), --timeout and,
    unless ``json_help`` is None, --json."""
    parser = argparse.ArgumentParser(description=doc,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", type=Path, default=ROOT / build, help=build_help)
    parser.add_argument("--orvelin", help="the orvelin program (default: from --build)")
    for option, help_text in (programs or {}).items():
        parser.add_argument(option, help=help_text)
    parser.add_argument("--port", type=int, default=port, help=port_help)
    add_own(parser)
    parser.add_argument("--timeout", type=float, default=timeout)
    if json_help is not None:
        parser.add_argument("--json", type=Path, help=json_help)
    return parser.parse_args()


def find_programs(options: argparse.Namespace, paths: dict) -> dict:
    """Program name -> file: the option of that name where given, otherwise
    the path in ``paths`` below the build tree."""
    return {name: getattr(options, name) or str(options.build / path)
            for name, path in paths.items()}


def check_programs(programs: dict, named: bool = True) -> bool:
    """True when every program can be run; otherwise says on standard error
    which one is missing (with its name in front when ``named``)."""
    for name, binary in programs.items():
        if not os.access(binary, os.X_OK):
            print(f"{name}: no program at {binary}" if named else f"no program at {binary}",
                  file=sys.stderr)
            return False
    return True


@contextlib.contextmanager
def session(port: int, **display) -> Iterator[tuple]:
    """(display, server): a private Xvfb with openbox (``display`` passes its
    size) and the page server on ``port``, the port of the compiled-in URL."""
    with Display(window_manager=True, **display) as shown, PageServer(port) as server:
        yield shown, server


# The page's half of a step the driver starts: waitForGo(path) returns once
# the page server serves `path`, which let_go() does.
WAIT_FOR_GO_JS = r"""
async function waitForGo(path) {
  for (let i = 0; ; i++) {
    if ((await fetch(path)).ok) return;
    if (i > 20 * 600) throw new Error('no go from the driver for ' + path);
    await new Promise(resolve => setTimeout(resolve, 50));
  }
}
"""


def let_go(server: PageServer, path: str) -> None:
    server.set_page(path, "go", "text/plain")


def print_load(when: str) -> None:
    """The machine's load, printed before and after the measurements."""
    print("load average %s: %.2f %.2f %.2f" % (when, *os.getloadavg()), flush=True)


def memory_kib(pid: int) -> dict:
    """RSS, Pss and USS (its private pages) of a process in KiB, from
    /proc/<pid>/smaps_rollup; empty when it has gone."""
    values = {"rss": 0, "pss": 0, "uss": 0}
    try:
        for line in Path(f"/proc/{pid}/smaps_rollup").read_text().splitlines():
            key, _, rest = line.partition(":")
            if key in ("Rss", "Pss"):
                values[key.lower()] = int(rest.split()[0])
            elif key in ("Private_Clean", "Private_Dirty"):
                values["uss"] += int(rest.split()[0])
    except OSError:
        return {}
    return values


def median(values) -> float:
    """The median; NaN when there is nothing to take it of."""
    values = list(values)
    return statistics.median(values) if values else math.nan


def percentile(values, fraction: float) -> float:
    """The value at ``fraction`` (0 to 1) of the sorted values, nearest rank."""
    ordered = sorted(values)
    if not ordered:
        return math.nan
    index = min(len(ordered) - 1, max(0, round(fraction * (len(ordered) - 1))))
    return ordered[index]


def write_json(path: Optional[Path], data) -> None:
    """Writes ``data`` to ``path`` (the --json option) when one was given."""
    if path:
        path.write_text(json.dumps(data, indent=2))
