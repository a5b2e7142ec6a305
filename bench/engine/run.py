#!/usr/bin/env python3
"""Engine benchmark: bridge calls per second from a page, orvelin against the
engine's own ceiling.

Two programs, each with a page that runs the same loops:
  - orvelin, calling window.__BRIDGE_INTERNALS__.invoke("plugin:app|version");
  - orvelin_bench_raw_ipc (raw_ipc.c), a bare WebKitGTK program whose scheme
    handler answers a fixed body and whose message handler evaluates a fixed
    callback script; its page calls fetch / postMessage directly, with the same
    URL, headers, body and message text as orvelin's page scripts.
The loops:
  - one at a time: `--calls` calls, each awaited before the next starts;
  - 64 in flight: `--flight-calls` calls, a new one started whenever one
    settles, so that 64 are always outstanding;
and the transports:
  - scheme: a POST to ipc://localhost/plugin%3Aapp%7Cversion;
  - message: a text posted to the script message handler "ipc", answered by a
    script evaluated in the page. orvelin is moved onto it the way a real page
    would move it: the page's Content-Security-Policy (connect-src 'self')
    blocks ipc:, so its first call falls back and every later one goes by
    message. The raw program's message page carries the same policy.
Every answer is checked.

Both programs run side by side for the whole benchmark, under one private
Xvfb (with openbox), and take turns: each measurement (and each warm-up and
page change) starts only when the driver says so, while the other program's
page waits. Each round measures both programs back to back, in alternating
order, so that both see the same load on the machine; the figures printed are
medians over the rounds, with ratios ours / raw. The processes' CPU time per
call is printed as well: it is far less disturbed than elapsed time by other
work on the machine, and it says which process a call costs.

orvelin loads its compiled-in URL, so it must have been built with
-DORVELIN_APP_URL=http://127.0.0.1:<port>/ (pass the same --port); the raw
program is given the same origin on its command line.

    python3 bench/engine/run.py --build build-bench --port 47811 [--rounds 5]
"""

import argparse
import json
import os
import statistics
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "tests" / "e2e"))

from harness import App, Display, PageServer, html_page  # noqa: E402

VERSION = "0.34.24"
IN_FLIGHT = 64
PROGRAMS = ["orvelin", "raw"]
TRANSPORTS = ["scheme", "message"]
SHAPES = ["one", "flight"]
ROLES = ["ui", "web", "network", "other"]
# The message pages block ipc: for fetch, as a page whose policy forbids it would.
BLOCKING_CSP = "default-src 'self' 'unsafe-inline'"
FALLBACK_WARNING = "IPC custom protocol failed, Bridge will now use the postMessage interface instead"

# The loops shared by every page; `callOnce()` returns a promise of one answer.
# Every step (warm-up, measurement, page change) reports that it is ready and
# waits for the driver's go (a page that appears on the server), so that only
# one program works at a time and the driver can read CPU times around it.
LOOPS_JS = r"""
const EXPECTED = %(expected)s;
const ROUNDS = %(rounds)d;
const warnings = [];
const consoleWarn = console.warn;
console.warn = function (...args) {
  warnings.push(args.map(String).join(' '));
  return consoleWarn.apply(this, args);
};
function check(value) {
  if (value !== EXPECTED) throw new Error('unexpected answer ' + JSON.stringify(value));
}
async function oneAtATime(callOnce, calls) {
  const start = performance.now();
  for (let i = 0; i < calls; i++) check(await callOnce());
  return calls / ((performance.now() - start) / 1000);
}
function inFlight(callOnce, calls, width) {
  return new Promise((resolve, reject) => {
    let started = 0, settled = 0;
    const start = performance.now();
    function next() {
      started++;
      callOnce().then(value => {
        check(value);
        settled++;
        if (settled === calls) resolve(calls / ((performance.now() - start) / 1000));
        else if (started < calls) next();
      }).catch(reject);
    }
    for (let i = 0; i < Math.min(width, calls); i++) next();
  });
}
const sleep = ms => new Promise(resolve => setTimeout(resolve, ms));
async function step(base, name, work) {
  await report({ ...base, ready: name });
  for (let i = 0; ; i++) {
    if ((await fetch('/go/' + window.loadId + '/' + name)).ok) break;
    if (i > 20 * 600) throw new Error('no go from the driver for ' + name);
    await sleep(50);
  }
  const result = await work();
  await report({ ...base, done: name, result, warnings });
}
async function measure(program, transport, callOnce, nextPage) {
  const base = { bench: transport, program, loadId: window.loadId };
  try {
    // The engine's caches, the JIT and (on a blocked page) the fallback.
    await step(base, 'warmup', async () => {
      for (let i = 0; i < %(warmup)d; i++) check(await callOnce());
      await inFlight(callOnce, %(warmup)d, %(width)d);
      return null;
    });
    for (let round = 0; round < ROUNDS; round++) {
      await step(base, 'one-' + round, () => oneAtATime(callOnce, %(calls)d));
      await step(base, 'flight-' + round, () => inFlight(callOnce, %(flight_calls)d, %(width)d));
    }
    if (nextPage) await step(base, 'next', async () => null);
  } catch (error) {
    await report({ ...base, error: String(error), warnings });
    return;
  }
  if (nextPage) location.href = nextPage;
}
"""

OURS_JS = r"""
const callOnce = () => window.__BRIDGE_INTERNALS__.invoke('plugin:app|version');
addEventListener('load', () => measure('orvelin', %(transport)s, callOnce, %(next)s));
"""

RAW_SCHEME_JS = r"""
const IPC_URL = 'ipc://localhost/plugin%3Aapp%7Cversion';
function callOnce() {
  return fetch(IPC_URL, { method: 'POST', body: '{}', headers: {
      'Content-Type': 'application/json', 'Bridge-Callback': '1', 'Bridge-Error': '2',
      'Bridge-Invoke-Key': '00000000000000000000' } })
    .then(response => {
      const ok = response.headers.get('Bridge-Response') === 'ok';
      const type = (response.headers.get('content-type') || '').split(',')[0];
      if (!ok || type !== 'application/json') throw new Error('unexpected response');
      return response.json();
    });
}
addEventListener('load', () => measure('raw', 'scheme', callOnce, '/raw-message'));
"""

RAW_MESSAGE_JS = r"""
// The raw program answers every message with window.__rawAnswer(<data>), in order.
const waiting = [];
window.__rawAnswer = data => waiting.shift()(data);
const MESSAGE = JSON.stringify({ cmd: 'plugin:app|version', callback: 1, error: 2,
  options: { customProtocolIpcBlocked: true }, payload: {},
  __BRIDGE_INVOKE_KEY__: '00000000000000000000' });
function callOnce() {
  return new Promise(resolve => {
    waiting.push(resolve);
    window.webkit.messageHandlers.ipc.postMessage(MESSAGE);
  });
}
addEventListener('load', () => measure('raw', 'message', callOnce, null));
"""


def pages(options) -> dict:
    loops = LOOPS_JS % {"expected": json.dumps(VERSION), "rounds": options.rounds,
                        "warmup": options.warmup, "width": IN_FLIGHT, "calls": options.calls,
                        "flight_calls": options.flight_calls}
    blocked = {"Content-Security-Policy": BLOCKING_CSP}
    # A second copy of the raw pages that reports as orvelin, for --calibrate.
    raw_as_ours = {"'raw'": "'orvelin'", "'/raw-message'": "'/twin-message'"}

    def twin(script: str) -> str:
        for old, new in raw_as_ours.items():
            script = script.replace(old, new)
        return script
    return {
        "/": (html_page(title="bench", script=loops + OURS_JS % {
            "transport": json.dumps("scheme"), "next": json.dumps("/message")}), {}),
        "/message": (html_page(title="bench", script=loops + OURS_JS % {
            "transport": json.dumps("message"), "next": "null"}), blocked),
        "/raw": (html_page(title="bench", script=loops + RAW_SCHEME_JS), {}),
        "/raw-message": (html_page(title="bench", script=loops + RAW_MESSAGE_JS), blocked),
        "/twin": (html_page(title="bench", script=loops + twin(RAW_SCHEME_JS)), {}),
        "/twin-message": (html_page(title="bench", script=loops + twin(RAW_MESSAGE_JS)), blocked),
    }


def cpu_ns(pid: int) -> int:
    """CPU time of every thread of a process so far, in nanoseconds (0 once it is gone)."""
    total = 0
    try:
        tasks = os.listdir(f"/proc/{pid}/task")
    except OSError:
        return 0
    for task in tasks:
        try:
            total += int(Path(f"/proc/{pid}/task/{task}/schedstat").read_text().split()[0])
        except (OSError, ValueError, IndexError):
            pass
    return total


def cpu_sample(app: App) -> dict:
    """CPU nanoseconds so far per process of the program, keyed by (role, pid)."""
    samples = {}
    for pid, name in app.process_tree():
        role = ("ui" if pid == app.pid else
                "web" if name == "WebKitWebProcess" else
                "network" if name == "WebKitNetworkProcess" else "other")
        samples[(role, pid)] = cpu_ns(pid)
    return samples


def cpu_per_call(before: dict, after: dict, calls: int) -> dict:
    """Microseconds of CPU per call, per role, between two samples."""
    used = dict.fromkeys(ROLES, 0)
    for key, value in after.items():
        used[key[0]] += max(0, value - before.get(key, 0))
    return {role: used[role] / 1000.0 / calls for role in ROLES}


class Runner:
    """Runs the steps of both programs' pages one at a time."""

    def __init__(self, server: PageServer, apps: dict, windows: dict, timeout: float,
                 calibrating: bool):
        self.server, self.apps, self.windows, self.timeout = server, apps, windows, timeout
        # Only orvelin's page reaches the message transport by falling back.
        self.checks_fallback = {"orvelin": not calibrating, "raw": False}

    def _report(self, program: str, transport: str, key: str, name: str) -> dict:
        def match(data):
            return (data.get("bench") == transport and data.get("program") == program
                    and (data.get(key) == name or "error" in data))
        report = self.server.wait_report(match, self.timeout)
        if "error" in report:
            raise RuntimeError(f"{program} {transport}: {report['error']}")
        return report

    def step(self, program: str, transport: str, name: str, calls: int = 0) -> dict:
        """Lets one step of one page run; returns its result and CPU per call."""
        app = self.apps[program]
        ready = self._report(program, transport, "ready", name)
        # The program at work has the focus, whichever it is.
        app.activate(self.windows[program])
        before = cpu_sample(app)
        self.server.set_page(f"/go/{ready['loadId']}/{name}", "go", "text/plain")
        done = self._report(program, transport, "done", name)
        after = cpu_sample(app)
        fell_back = any(w.startswith(FALLBACK_WARNING) for w in done["warnings"])
        # Figures must be of the transport they are labelled with.
        if self.checks_fallback[program] and fell_back != (transport == "message"):
            raise RuntimeError(f"{program} {transport}: fallback warning "
                               f"{'seen' if fell_back else 'missing'}: {done['warnings']}")
        return {"rate": done["result"], "cpu_us": cpu_per_call(before, after, calls) if calls else None}


def shape_label(shape: str) -> str:
    return "one" if shape == "one" else f"{IN_FLIGHT} in flight"


def run(options, binaries: dict) -> dict:
    """Every measurement: results[transport][shape][program] = [per round]."""
    url = f"http://127.0.0.1:{options.port}/"
    launch = {"orvelin": ([], "Orvelin"), "raw": ([url + "raw"], "raw")}
    if options.calibrate:
        launch["orvelin"] = ([url + "twin", "twin"], "twin")
    calls = {"one": options.calls, "flight": options.flight_calls}
    results = {t: {s: {p: [] for p in PROGRAMS} for s in SHAPES} for t in TRANSPORTS}
    # A screen wide enough for both windows side by side, so that neither
    # covers the other.
    with Display(window_manager=True, width=2700, height=1100) as display, \
            PageServer(options.port) as server:
        for path, (body, headers) in pages(options).items():
            server.set_page(path, body, headers=headers)
        apps = {}
        try:
            for program in PROGRAMS:
                args, window_name = launch[program]
                apps[program] = App(display, binary=binaries[program], args=args,
                                    window_name=window_name).__enter__()
            windows = {program: app.wait_window(options.timeout) for program, app in apps.items()}
            boxes = {program: apps[program].geometry(window) for program, window in windows.items()}
            first, second = (boxes[p] for p in PROGRAMS)
            if (first.x < second.x + second.width and second.x < first.x + first.width
                    and first.y < second.y + second.height and second.y < first.y + first.height):
                print("warning: the two windows overlap", flush=True)
            runner = Runner(server, apps, windows, options.timeout, options.calibrate)
            for transport in TRANSPORTS:
                for program in PROGRAMS:
                    runner.step(program, transport, "warmup")
                for index in range(options.rounds):
                    for shape in SHAPES:
                        # Alternate the order so that neither program always goes first.
                        order = PROGRAMS if (index + SHAPES.index(shape)) % 2 == 0 else PROGRAMS[::-1]
                        for program in order:
                            figures = runner.step(program, transport, f"{shape}-{index}",
                                                  calls[shape])
                            results[transport][shape][program].append(figures)
                    print(f"{transport:8} round {index + 1}: " + "   ".join(
                        f"{shape_label(s)} " + " ".join(
                            f"{p} {results[transport][s][p][-1]['rate']:6.0f}/s" for p in PROGRAMS)
                        for s in SHAPES), flush=True)
                if transport != TRANSPORTS[-1]:
                    for program in PROGRAMS:
                        runner.step(program, transport, "next")
            for program, app in apps.items():
                app.close(windows[program])
            for program, app in apps.items():
                status = app.wait_exit(options.timeout)
                if status != 0:
                    raise RuntimeError(f"{program} exited with status {status}")
        finally:
            for app in apps.values():
                app.__exit__(None, None, None)
    return results


def summarise(results: dict, options) -> dict:
    medians = {}
    print()
    print(f"Calls per second, medians over {options.rounds} rounds (one at a time: {options.calls} "
          f"calls; {IN_FLIGHT} in flight: {options.flight_calls} calls):")
    print(f"{'transport':10}{'calls':>13}{'orvelin':>10}{'raw':>10}{'ratio':>8}{'paired':>8}")
    for transport in TRANSPORTS:
        for shape in SHAPES:
            runs = results[transport][shape]
            rate = {p: statistics.median(r["rate"] for r in runs[p]) for p in PROGRAMS}
            # The median of the ratios of measurements taken back to back.
            paired = statistics.median(o["rate"] / r["rate"] for o, r in zip(runs["orvelin"], runs["raw"]))
            medians[f"{transport} {shape}"] = dict(rate, ratio=rate["orvelin"] / rate["raw"],
                                                   paired_ratio=paired)
            print(f"{transport:10}{shape_label(shape):>13}{rate['orvelin']:10.0f}{rate['raw']:10.0f}"
                  f"{rate['orvelin'] / rate['raw']:8.2f}{paired:8.2f}")
    print("(ratio: orvelin / raw of the medians; paired: median of the per-round ratios)")
    print()
    print("CPU time per call in microseconds (medians): ui = the program's own process, "
          "web / network = the engine's processes")
    print(f"{'transport':10}{'calls':>13}{'program':>9}" + "".join(f"{role:>9}" for role in ROLES)
          + f"{'total':>9}")
    for transport in TRANSPORTS:
        for shape in SHAPES:
            for program in PROGRAMS:
                runs = results[transport][shape][program]
                cpu = {role: statistics.median(r["cpu_us"][role] for r in runs) for role in ROLES}
                cpu["total"] = statistics.median(sum(r["cpu_us"].values()) for r in runs)
                medians[f"{transport} {shape}"][f"{program} cpu_us"] = cpu
                print(f"{transport:10}{shape_label(shape):>13}{program:>9}"
                      + "".join(f"{cpu[role]:9.1f}" for role in ROLES) + f"{cpu['total']:9.1f}")
    return medians


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", type=Path, default=ROOT / "build-bench",
                        help="build tree holding both programs")
    parser.add_argument("--orvelin", help="the orvelin program (default: from --build)")
    parser.add_argument("--raw", help="the raw program (default: from --build)")
    parser.add_argument("--port", type=int, default=47811,
                        help="the port of orvelin's compiled-in URL")
    parser.add_argument("--rounds", type=int, default=5, help="measurements per program and loop")
    parser.add_argument("--calls", type=int, default=1000, help="calls one at a time, per round")
    parser.add_argument("--flight-calls", type=int, default=5000,
                        help=f"calls with {IN_FLIGHT} in flight, per round")
    parser.add_argument("--warmup", type=int, default=300, help="unmeasured calls first, per page")
    parser.add_argument("--timeout", type=float, default=300.0)
    parser.add_argument("--calibrate", action="store_true",
                        help="measure the raw program against a second copy of itself in "
                             "orvelin's place: the ratios then show how far this machine's "
                             "noise alone moves them")
    parser.add_argument("--json", type=Path, help="also write every measurement here")
    options = parser.parse_args()

    binaries = {
        "orvelin": options.orvelin or str(options.build / "src/platform/gtk/orvelin"),
        "raw": options.raw or str(options.build / "bench/engine/orvelin_bench_raw_ipc"),
    }
    if options.calibrate:
        binaries["orvelin"] = binaries["raw"]
        print("calibration: the raw program in both places (the column orvelin is its twin)")
    for name, binary in binaries.items():
        if not os.access(binary, os.X_OK):
            print(f"{name}: no program at {binary}", file=sys.stderr)
            return 2

    print("load average before: %.2f %.2f %.2f" % os.getloadavg(), flush=True)
    results = run(options, binaries)
    print("load average after: %.2f %.2f %.2f" % os.getloadavg())
    medians = summarise(results, options)
    if options.json:
        options.json.write_text(json.dumps({"rounds": results, "medians": medians}, indent=2))
    return 0


if __name__ == "__main__":
    sys.exit(main())
