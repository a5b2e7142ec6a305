#!/usr/bin/env python3
"""Runs a built orvelin for scripts/run.sh.

With a display: optionally serves a directory of pages on 127.0.0.1:<port>,
runs the program in the foreground and exits with its status.

Without one (--headless): starts a private X server with a window manager,
optionally serves the pages, runs the program, waits until the page says it
has loaded (a request for /loaded) or, with no pages of ours, a fixed time;
saves a screenshot, closes the window as a user would (WM_DELETE_WINDOW) and
prints the exit status.
"""

import argparse
import json
import mimetypes
import subprocess
import sys
import time
import urllib.parse
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT / "tests" / "e2e"))

from harness import App, PageServer, X11Session  # noqa: E402

LOADED_PATH = "/loaded"


def serve_directory(server: PageServer, directory: Path) -> None:
    """Puts every file under ``directory`` on the server; / is index.html."""
    for path in sorted(directory.rglob("*")):
        if not path.is_file():
            continue
        url = "/" + path.relative_to(directory).as_posix()
        content_type = mimetypes.guess_type(path.name)[0] or "application/octet-stream"
        if content_type.startswith("text/") or content_type in ("application/javascript",):
            content_type += "; charset=utf-8"
        server.set_page(url, path.read_bytes(), content_type)
        if url.endswith("/index.html"):
            server.set_page(url[: -len("index.html")], path.read_bytes(), content_type)
    server.set_page(LOADED_PATH, b"", "text/plain", status=204)


def print_results(query: str) -> None:
    """Prints what the page says it read through the bridge: {what, ok} or {what, error}."""
    values = urllib.parse.parse_qs(query).get("results")
    if not values:
        return
    try:
        results = json.loads(values[0])
    except ValueError:
        return
    if not isinstance(results, list):
        return
    print("What the page read through the bridge:")
    for result in results:
        if not isinstance(result, dict):
            continue
        answer = (json.dumps(result["ok"]) if "ok" in result else "error: " + str(result.get("error")))
        print(f"  {result.get('what')}: {answer}")


def run_with_display(binary: str, server: "PageServer | None") -> int:
    process = subprocess.Popen([binary])
    try:
        return process.wait()
    except KeyboardInterrupt:
        # The terminal's Ctrl+C reached the program too; let it end on its own.
        return process.wait()


def run_headless(binary: str, server: "PageServer | None", screenshot: Path, wait: float,
                 settle: float) -> int:
    with X11Session() as display:
        print(f"Started Xvfb with openbox on display {display.display_name}.")
        with App(display, binary=binary) as app:
            window = app.wait_window(timeout=wait)
            print("The window is shown.")
            if server is not None:
                try:
                    request = server.wait_request(LOADED_PATH, timeout=wait)
                    print("The page has loaded.")
                    print_results(request.query)
                except TimeoutError:
                    print(f"The page did not report that it loaded within {wait:g} s.")
            time.sleep(settle)
            screenshot.parent.mkdir(parents=True, exist_ok=True)
            app.screenshot(screenshot)
            print(f"Screenshot saved to {screenshot}.")
            app.close(window)
            try:
                status = app.wait_exit(timeout=wait)
            except TimeoutError:
                print(f"orvelin did not exit within {wait:g} s after its window was closed.")
                return 1
            output = (app.stdout + app.stderr).strip()
            if output:
                print("orvelin printed:\n" + output)
            print(f"orvelin exited with status {status}.")
            return status


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("binary", help="the orvelin program")
    parser.add_argument("--serve", type=Path, help="directory of pages to serve")
    parser.add_argument("--port", type=int, default=47800, help="port of the page server")
    parser.add_argument("--headless", action="store_true", help="run under a private Xvfb")
    parser.add_argument("--screenshot", type=Path, default=ROOT / "build" / "screenshot.png")
    parser.add_argument("--wait", type=float, default=60.0,
                        help="longest wait for the window, the page and the exit, in seconds")
    parser.add_argument("--settle", type=float, default=None,
                        help="pause before the screenshot (default 0.5 s with served pages, else 5 s)")
    options = parser.parse_args()
    settle = options.settle if options.settle is not None else (0.5 if options.serve else 5.0)

    server = None
    try:
        if options.serve:
            server = PageServer(options.port)
            serve_directory(server, options.serve)
            try:
                server.__enter__()
            except OSError as error:
                print(f"Cannot serve the demo on 127.0.0.1:{options.port}: {error}", file=sys.stderr)
                return 1
            print(f"Serving {options.serve} on {server.url('/')}")
        if options.headless:
            return run_headless(options.binary, server, options.screenshot, options.wait, settle)
        return run_with_display(options.binary, server)
    finally:
        if server is not None:
            server.__exit__(None, None, None)


if __name__ == "__main__":
    sys.exit(main())
