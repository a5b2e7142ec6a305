#!/usr/bin/env python3
"""Memory of the program's own process while a page sends a large body that
is dropped (a wrong invoke key), on the ipc scheme and on the default carrier
(the message handler that answers directly), beside the engine's own floor.

For each size N (MiB), program and carrier, one fresh launch: the page builds
a text of N MiB, reports, and on the driver's go sends it once; the driver
reads the process's peak resident set (VmHWM) before the send and once the
call has had time to arrive (the page waits for the engine to hand it over),
and prints the growth against N. The web and network processes are the
engine's and are not counted. Nothing is timed.

The floor is the bare WebKitGTK program of bench/engine (raw_ipc.c), set up
as orvelin sets up the engine: its scheme handler never reads a request's
body, and its handler "drop" never reads a posted text. What it holds is what
the engine alone holds before any program looks at the body.

orvelin loads its compiled-in URL, so it must have been built with
-DORVELIN_APP_URL=http://127.0.0.1:<port>/; the bare program is given the
same URL:

    python3 bench/bodies/run.py --build build-bench --port 47811 [--sizes 64 512]
"""

import sys
import time
from pathlib import Path
from typing import NamedTuple

sys.path.insert(0, str(Path(__file__).resolve().parents[1]))
import benchlib  # noqa: E402
from harness import WINDOW_TITLE, App, html_page, peak_rss_kib  # noqa: E402

PAGE_JS = r"""
const SIZE = %(size)d * 1024 * 1024;
const CARRIER = %(carrier)s;
const HANDLER = %(handler)s;
addEventListener('load', async () => {
  // A body of SIZE bytes of ASCII, made before the first measurement.
  const body = '{"x":"' + 'a'.repeat(SIZE - 8) + '"}';
  await report({ ready: true });
  await waitForGo('/go');
  if (CARRIER === 'scheme') {
    fetch('ipc://localhost/plugin%%3Aimage%%7Cnew', { method: 'POST', body, headers: {
      'Content-Type': 'application/json', 'Bridge-Callback': '1', 'Bridge-Error': '2',
      'Bridge-Invoke-Key': 'wrong-key-wrong-key-' } });
  } else if (HANDLER === 'ipc') {
    // orvelin's handler is out of the page's reach: its texts go by window.ipc.
    window.ipc.postMessage('\x01wrong-key-wrong-key-\nplugin%%3Aimage%%7Cnew\n1\n2\napplication/json\n0\n' + body);
  } else {
    window.webkit.messageHandlers[HANDLER].postMessage(
      '\x01plugin%%3Aimage%%7Cnew\n1\n2\nwrong-key-wrong-key-\napplication/json\n0\n' + body);
  }
  await report({ sent: true });
});
"""


class Program(NamedTuple):
    path: str  # below the build tree
    handler: str  # the message handler its page posts to
    says_dropped: bool  # says on standard error that it dropped the call
    takes_url: bool  # is given the URL and its window's title (orvelin loads its compiled-in URL)
    window_name: str


PROGRAMS = {
    "orvelin": Program(benchlib.ORVELIN, "ipc", True, False, WINDOW_TITLE),
    "bare": Program(benchlib.BARE_ENGINE, "drop", False, True, "bare"),
}


def measure(display, server, program: Program, binary: str, url: str, carrier: str, size: int,
            settle: float, timeout: float):
    script = benchlib.WAIT_FOR_GO_JS + PAGE_JS % {"size": size, "carrier": repr(carrier),
                                                  "handler": repr(program.handler)}
    server.set_page("/", html_page(script=script))
    server.pages.pop("/go", None)
    args = [url, program.window_name] if program.takes_url else []
    with App(display, binary=binary, args=args, window_name=program.window_name) as app:
        app.wait_window(timeout)
        server.wait_report("ready", timeout)
        time.sleep(1.0)
        before = peak_rss_kib(app.pid)
        benchlib.let_go(server, "/go")
        server.wait_report("sent", timeout)
        # The dropped call is never answered: give the engine time to hand it over.
        deadline = time.monotonic() + settle
        peak = before
        while time.monotonic() < deadline:
            peak = max(peak, peak_rss_kib(app.pid) or 0)
            time.sleep(0.2)
        lines = app.stderr.count("invoke key does not match")
    return before, peak, lines


def add_options(parser) -> None:
    parser.add_argument("--sizes", type=int, nargs="+", default=[64, 512], help="body sizes in MiB")
    parser.add_argument("--settle", type=float, default=15.0,
                        help="seconds to watch the peak after the send")


def main() -> int:
    options = benchlib.parse_options(__doc__, add_options, build="build-bench", port=47811,
                                     timeout=120.0, json_help=None,
                                     programs={"--bare": "the bare program "
                                                         "(default: from --build)"})
    binaries = benchlib.find_programs(options, {name: p.path for name, p in PROGRAMS.items()})
    if not benchlib.check_programs(binaries):
        return 2
    url = f"http://127.0.0.1:{options.port}/"

    print(f"{'program':9}{'carrier':9}{'MiB':>6}{'peak before':>14}{'peak after':>13}{'growth':>10}"
          f"{'growth/N':>10}{'dropped':>9}")
    with benchlib.session(options.port) as (display, server):
        for size in options.sizes:
            for carrier in ["scheme", "default"]:
                for program, binary in binaries.items():
                    before, after, lines = measure(display, server, PROGRAMS[program], binary,
                                                   url, carrier, size, options.settle,
                                                   options.timeout)
                    growth = (after - before) / 1024
                    dropped = lines if PROGRAMS[program].says_dropped else "-"
                    print(f"{program:9}{carrier:9}{size:6}{before / 1024:11.0f} MiB"
                          f"{after / 1024:10.0f} MiB{growth:7.0f} MiB{growth / size:10.2f}"
                          f"{dropped:>9}", flush=True)
    print("(peak: the program's own process, VmHWM; dropped: lines on standard error saying "
          "the call was dropped; bare: the engine's floor, the body never read)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
