#!/usr/bin/env python3
"""Command round trips measured from the page, in the real program.

The hosted page (served on loopback, under a private Xvfb with openbox) times
with performance.now(), after a few unmeasured warm-up calls:
  - "plugin:image|rgba" of one 512x512 RGBA image (1 MiB of pixels, about
    3.6 MB of JSON on the wire): ms per call and MiB of pixels per second;
  - "plugin:image|new" + "plugin:resources|close" of the same image (the
    page-to-native direction);
  - "plugin:window|inner_size", a query the main thread answers;
  - "plugin:app|version", the smallest call there is: the floor of the call
    path that every command pays.
Each is measured on every carrier: the default (the message handler that
answers directly), and, with orvelin_scheme_first (the program built to send
calls to the ipc scheme first, from the test build), the ipc scheme and the
message transport, the latter forced by a page Content-Security-Policy whose
connect-src does not allow ipc:. Every answer is checked, so a failing call
cannot pass for a fast one, and the page reports whether it fell back.

orvelin loads its compiled-in URL, so it must have been built with
-DORVELIN_APP_URL=http://127.0.0.1:<port>/:

    python3 bench/commands/run.py --build build-commands --port 47841 [--runs 3]
        [--scheme-first build-commands/tests/e2e/orvelin_scheme_first]
"""

import json
import os
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1]))
import benchlib  # noqa: E402
from harness import App, Display, PageServer, html_page  # noqa: E402

# The page measures on load and reports {bench: {...}, transport: ...}.
BENCH_JS = r"""
const I = window.__BRIDGE_INTERNALS__;
const fallbacks = [];
const consoleWarn = console.warn;
console.warn = function (...args) {
  if (String(args[0]).startsWith('IPC custom protocol failed')) fallbacks.push(String(args[0]));
  return consoleWarn.apply(this, args);
};
const config = __CONFIG__;

function check(condition, what) { if (!condition) throw new Error(what); }

// Runs `once` warm times unmeasured, then `count` times; ms per call.
async function time(count, warm, once) {
  for (let i = 0; i < warm; i++) await once();
  const start = performance.now();
  for (let i = 0; i < count; i++) await once();
  return (performance.now() - start) / count;
}

async function bench() {
  const width = 512, height = 512, length = width * height * 4;
  const rgba = new Array(length);
  for (let i = 0; i < length; i++) rgba[i] = (i * 7 + (i >> 10)) & 255;
  const rid = await I.invoke('plugin:image|new', { rgba, width, height });
  const out = { imageBytes: length };

  out.rgbaMs = await time(config.images, 2, async () => {
    const back = await I.invoke('plugin:image|rgba', { rid });
    check(back.length === length && back[length - 1] === rgba[length - 1], 'rgba answer');
  });
  out.newCloseMs = await time(config.images, 2, async () => {
    const made = await I.invoke('plugin:image|new', { rgba, width, height });
    check(await I.invoke('plugin:resources|close', { rid: made }) === null, 'close answer');
  });
  await I.invoke('plugin:resources|close', { rid });

  out.innerSizeMs = await time(config.calls, 20, async () => {
    const size = await I.invoke('plugin:window|inner_size');
    check(size.width === innerWidth && size.height === innerHeight, 'inner_size answer');
  });
  out.versionMs = await time(config.calls, 20, async () => {
    check(await I.invoke('plugin:app|version') === '0.34.24', 'version answer');
  });
  return out;
}

addEventListener('load', async () => {
  try {
    const result = await bench();
    report({ bench: result, fellBack: fallbacks.length > 0 });
  } catch (error) {
    report({ bench: null, error: String(error && error.stack || error) });
  }
});
"""

# carrier: (which program, page headers, whether the page must fall back)
TRANSPORTS = {
    "default": ("orvelin", {}, False),
    "scheme": ("scheme_first", {}, False),
    # 'self' does not cover the ipc: scheme, so the page's POSTs to it are blocked.
    "message": ("scheme_first", {"Content-Security-Policy": "default-src 'self' 'unsafe-inline'"}, True),
}

METRICS = [("rgbaMs", "image|rgba 1 MiB"), ("newCloseMs", "image|new+close 1 MiB"),
           ("innerSizeMs", "window|inner_size"), ("versionMs", "app|version")]


def measure(display: Display, server: PageServer, binary: str, transport: str, config: dict,
            timeout: float) -> dict:
    page = html_page(title="Command benchmark",
                     script=BENCH_JS.replace("__CONFIG__", json.dumps(config)))
    _, headers, falls_back = TRANSPORTS[transport]
    server.set_page("/", page, headers=headers)
    with App(display, binary=binary) as app:
        app.wait_window(timeout)
        report = server.wait_report("bench", timeout=timeout)
        window = app.wait_window(timeout)
        app.close(window)
        status = app.wait_exit(timeout)
    if report["bench"] is None:
        raise RuntimeError(f"the page failed on the {transport} transport: {report['error']}")
    if report["fellBack"] != falls_back:
        raise RuntimeError(f"the page on the {transport} carrier {'did' if report['fellBack'] else 'did not'}"
                           " fall back")
    if status != 0:
        raise RuntimeError(f"orvelin exited with status {status}")
    return report["bench"]


def add_options(parser) -> None:
    parser.add_argument("--runs", type=int, default=3, help="program launches per transport")
    parser.add_argument("--images", type=int, default=20, help="image calls timed per run")
    parser.add_argument("--calls", type=int, default=500, help="small calls timed per run")


def main() -> int:
    options = benchlib.parse_options(
        __doc__, add_options, build="build-e2e", build_help="build tree holding the program",
        port=47801, timeout=180.0,
        programs={"--scheme-first": "orvelin_scheme_first (default: from --build, where the tests "
                                    "were built; without it only the default carrier is measured)"})

    binaries = benchlib.find_programs(options, {"orvelin": benchlib.ORVELIN,
                                                "scheme_first": "tests/e2e/orvelin_scheme_first"})
    if not benchlib.check_programs({"orvelin": binaries["orvelin"]}, named=False):
        return 2
    carriers = [name for name, (program, _, _) in TRANSPORTS.items() if os.access(binaries[program], os.X_OK)]
    config = {"images": options.images, "calls": options.calls}

    results = {name: [] for name in carriers}
    benchlib.print_load("before")
    with benchlib.session(options.port) as (display, server):
        for run in range(options.runs):
            for name in carriers:
                result = measure(display, server, binaries[TRANSPORTS[name][0]], name, config,
                                 options.timeout)
                results[name].append(result)
                print(f"run {run + 1} {name:8}" + "".join(
                    f"  {label} {result[key]:.3f} ms" for key, label in METRICS), flush=True)
    benchlib.print_load("after")

    medians = {name: {key: benchlib.median(r[key] for r in runs) for key, _ in METRICS}
               for name, runs in results.items()}
    mib = 512 * 512 * 4 / (1024 * 1024)
    print()
    print(f"Medians over {options.runs} runs ({options.images} image calls, "
          f"{options.calls} small calls per run), ms per call:")
    print(f"{'transport':10}" + "".join(f"{label:>24}" for _, label in METRICS))
    for name, m in medians.items():
        print(f"{name:10}" + "".join(f"{m[key]:24.3f}" for key, _ in METRICS))
    print("Pixels per second (MiB/s):")
    for name, m in medians.items():
        print(f"{name:10}  rgba {mib / (m['rgbaMs'] / 1000):8.1f}"
              f"   new+close {mib / (m['newCloseMs'] / 1000):8.1f}")
    benchlib.write_json(options.json, {"runs": results, "medians": medians})
    return 0


if __name__ == "__main__":
    sys.exit(main())
