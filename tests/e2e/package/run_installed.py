#!/usr/bin/env python3
"""Starts an installed orvelin once under a private Xvfb with openbox and checks it.

    run_installed.py <program> --port <port> [--expect-bundle-type deb]

The program must be built for http://127.0.0.1:<port>/; this serves a page
there that asks the program for its bundle type. Checked: the window titled
"Orvelin" appears, the page gets the expected answer, closing the window as a
window manager does (WM_DELETE_WINDOW) ends the program with status 0, and
the program printed nothing. Exit status 0 when all hold, 1 otherwise.
"""

import argparse
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent))

from harness import App, PageServer, X11Session, html_page  # noqa: E402

PAGE = html_page(script=r"""
addEventListener('load', () => {
  window.__BRIDGE_INTERNALS__.invoke('plugin:app|bundle_type')
    .then(value => report({ bundleType: value }), error => report({ bundleType: null, error }));
});""")


def check(program: str, port: int, bundle_type: str, timeout: float) -> list[str]:
    """The failed checks, as sentences; empty when the program passed."""
    failures = []
    with X11Session() as display, PageServer(port) as server:
        server.set_page("/", PAGE)
        with App(display, binary=program) as app:
            window = app.wait_window(timeout)
            print(f"{program} shows its window.")
            try:
                answer = server.wait_report("bundleType", timeout)
                if answer["bundleType"] != bundle_type:
                    failures.append(f"the page was told the bundle type {answer!r}, "
                                    f"not {bundle_type!r}")
                else:
                    print(f"The page is told the bundle type {bundle_type!r}.")
            except TimeoutError:
                failures.append(f"the page did not report its bundle type within {timeout:g} s")
            app.close(window)
            try:
                status = app.wait_exit(timeout)
            except TimeoutError:
                failures.append(f"the program did not end within {timeout:g} s of closing its window")
                return failures
            if status != 0:
                failures.append(f"the program exited with status {status}")
            else:
                print("Closing the window ended it with status 0.")
            output = app.stdout + app.stderr
            if output:
                failures.append(f"the program printed {output!r}")
    return failures


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("program")
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--expect-bundle-type", default="deb")
    parser.add_argument("--timeout", type=float, default=60.0)
    options = parser.parse_args()
    try:
        failures = check(options.program, options.port, options.expect_bundle_type, options.timeout)
    except (RuntimeError, TimeoutError, OSError) as error:
        failures = [str(error)]
    for failure in failures:
        print(f"FAILED: {failure}", file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
