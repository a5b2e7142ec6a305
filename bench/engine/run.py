#!/usr/bin/env python3
"""Engine benchmark: bridge calls per second from a page, orvelin's default
path against the engine's own ceilings, in one run.

Six programs run side by side under one private Xvfb (with openbox):
  - orvelin, whose page calls window.__BRIDGE_INTERNALS__.invoke(...) and so
    takes its default carrier (the message handler answered directly);
  - five copies of orvelin_bench_raw_ipc (raw_ipc.c), a bare WebKitGTK
    program with five ways to answer a page, each with a fixed answer and no
    bridge at all; each copy's page uses one of them, so that every page
    runs one kind of call only, as orvelin's does (a page calling in several
    ways ran its calls slower than a page calling in one):
      scheme   a POST to ipc://localhost/... answered by the scheme handler;
      message  a text posted to the handler "ipc", answered by evaluating a
               script in the page, the same script every time
               (window.__rawAnswer("0.34.24"));
      message_counted  the same, by way of the handler "ipc_counted", with a
               count in the script (window.__rawAnswer("0.34.24", N)) so
               that no two answers are the same text, as with any program
               that answers calls by script: the engine reuses what it
               compiled of a script text it has seen before, which the
               fixed script always gets;
      reply    a text posted to the handler "reply", whose promise the
               program settles with the answer;
      reply_error  the same, answered as the reply's error message, the way
               orvelin's default carrier answers: the page reads the answer
               from the Error its promise is rejected with. The ratio to it
               is the bridge's own cost over the engine's cheapest round trip.
The contenders are (orvelin, default) and the five raw modes. Each is
measured in every round, in an order that rotates from round to round, so
that all of them see the same load on the machine:
  - one at a time: `--calls` calls of "plugin:app|version", each awaited
    before the next starts;
  - 64 in flight: `--flight-calls` calls, a new one started whenever one
    settles;
  - big: `--big-calls` calls, one at a time, of an answer of about 1 MiB:
    "plugin:image|rgba" of a 256x256 image (262144 numbers, 0.89 MiB of JSON
    text); the raw modes answer the same text.
Every answer is checked. The figures printed are medians over the rounds,
with the ratio of orvelin's default to each raw mode, and the CPU time per
call of each process (the program, the web process, the network process).

Each measurement starts only when the driver says so, while the other
programs' pages wait, so only one program works at a time. The rounds are
shared among `--launches` starts of every program (3 by default): the same
program can run several per cent faster or slower in one launch than in the
next, and a single launch would carry that into every round.

orvelin loads its compiled-in URL, so it must have been built with
-DORVELIN_APP_URL=http://127.0.0.1:<port>/ (pass the same --port); the raw
program is given the same origin on its command line.

    python3 bench/engine/run.py --build build-bench --port 47811 [--rounds 5]
"""

import json
import os
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1]))
import benchlib  # noqa: E402
from benchlib import ROLES, median  # noqa: E402
from harness import App, PageServer, html_page  # noqa: E402

VERSION = "0.34.24"
IN_FLIGHT = 64
BIG_LENGTH = 256 * 256 * 4
RAW_MODES = ["scheme", "message", "message_counted", "reply", "reply_error"]
# (program, mode): one raw program per mode.
CONTENDERS = [("orvelin", "default")] + [(f"raw-{mode}", mode) for mode in RAW_MODES]
PROGRAMS = [program for program, _ in CONTENDERS]
SHAPES = ["one", "flight", "big"]
FALLBACK_WARNING = "IPC custom protocol failed"

# The loops shared by every page. `MODES[mode]` gives { small(), big() }, each
# returning a promise of one answer. The page runs the steps of its plan in
# order; each reports that it is ready and waits for the driver's go (a page
# that appears on the server), so that the driver can read CPU times around it.
LOOPS_JS = r"""
const EXPECTED = %(expected)s;
const BIG_LENGTH = %(big_length)d;
const PLAN = %(plan)s;
const warnings = [];
const consoleWarn = console.warn;
console.warn = function (...args) {
  warnings.push(args.map(String).join(' '));
  return consoleWarn.apply(this, args);
};
function check(value) {
  if (value !== EXPECTED) throw new Error('unexpected answer ' + JSON.stringify(value));
}
function checkBig(value) {
  if (!Array.isArray(value) || value.length !== BIG_LENGTH || value[1] !== 7)
    throw new Error('unexpected big answer');
}
async function oneAtATime(callOnce, calls, checkOne) {
  const start = performance.now();
  for (let i = 0; i < calls; i++) checkOne(await callOnce());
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
async function step(base, name, work) {
  await report({ ...base, ready: name });
  await waitForGo('/go/' + window.loadId + '/' + name);
  const result = await work();
  await report({ ...base, done: name, result, warnings });
}
const WORK = {
  one: mode => oneAtATime(MODES[mode].small, %(calls)d, check),
  flight: mode => inFlight(MODES[mode].small, %(flight_calls)d, %(width)d),
  big: mode => oneAtATime(MODES[mode].big, %(big_calls)d, checkBig),
};
async function run(program) {
  const base = { program, loadId: window.loadId };
  try {
    if (MODES.prepare) await MODES.prepare();
    // The engine's caches and the JIT, for every mode of this page.
    await step(base, 'warmup', async () => {
      for (const mode of Object.keys(MODES)) {
        if (mode === 'prepare') continue;
        for (let i = 0; i < %(warmup)d; i++) check(await MODES[mode].small());
        await inFlight(MODES[mode].small, %(warmup)d, %(width)d);
        for (let i = 0; i < 3; i++) checkBig(await MODES[mode].big());
      }
      return null;
    });
    for (const name of PLAN) {
      const [mode, shape] = name.split(':');
      await step(base, name, () => WORK[shape](mode));
    }
  } catch (error) {
    await report({ ...base, error: String(error), warnings });
  }
}
"""

OURS_JS = r"""
const I = window.__BRIDGE_INTERNALS__;
let rid = null;
const MODES = {
  // One 256x256 image whose rgba answer is the big one.
  prepare: async () => {
    const rgba = new Uint8Array(BIG_LENGTH).map((_, i) => (i * 7) & 255);
    rid = await I.invoke('plugin:image|new', { rgba, width: 256, height: 256 });
  },
  default: {
    small: () => I.invoke('plugin:app|version'),
    big: () => I.invoke('plugin:image|rgba', { rid }),
  },
};
addEventListener('load', () => run('orvelin'));
"""

RAW_JS = r"""
const HEADERS = { 'Content-Type': 'application/json', 'Bridge-Callback': '1', 'Bridge-Error': '2',
                  'Bridge-Invoke-Key': '00000000000000000000' };
function fetchAnswer(url) {
  return fetch(url, { method: 'POST', body: '{}', headers: HEADERS }).then(response => {
    const ok = response.headers.get('Bridge-Response') === 'ok';
    const type = (response.headers.get('content-type') || '').split(',')[0];
    if (!ok || type !== 'application/json') throw new Error('unexpected response');
    return response.json();
  });
}
// The raw program answers every "ipc" message with window.__rawAnswer(<data>), in order.
const waiting = [];
window.__rawAnswer = data => waiting.shift()(data);
const MESSAGE = JSON.stringify({ cmd: 'plugin:app|version', callback: 1, error: 2,
  options: { customProtocolIpcBlocked: true }, payload: {},
  __BRIDGE_INVOKE_KEY__: '00000000000000000000' });
function postForScript(text, handler = window.webkit.messageHandlers.ipc) {
  return new Promise(resolve => {
    waiting.push(resolve);
    handler.postMessage(text);
  });
}
const countedHandler = window.webkit.messageHandlers.ipc_counted;
const replyHandler = window.webkit.messageHandlers.reply;
const errorHandler = window.webkit.messageHandlers.reply_error;
function unexpectedSuccess() { throw new Error('reply_error settled without an error'); }
const ALL_MODES = {
  scheme: {
    small: () => fetchAnswer('ipc://localhost/plugin%%3Aapp%%7Cversion'),
    big: () => fetchAnswer('ipc://localhost/big'),
  },
  message: {
    small: () => postForScript(MESSAGE),
    big: () => postForScript('big'),
  },
  message_counted: {
    small: () => postForScript(MESSAGE, countedHandler),
    big: () => postForScript('big', countedHandler),
  },
  reply: {
    small: () => replyHandler.postMessage(MESSAGE),
    big: () => replyHandler.postMessage('big').then(text => JSON.parse(text)),
  },
  reply_error: {
    small: () => errorHandler.postMessage(MESSAGE).then(unexpectedSuccess, error => error.message),
    big: () => errorHandler.postMessage('big').then(unexpectedSuccess, error => JSON.parse(error.message)),
  },
};
// This page's one mode.
const MODES = { %(mode_key)s: ALL_MODES[%(mode)s] };
addEventListener('load', () => run(%(program)s));
"""


def plan(rounds: int) -> list[tuple[str, str, str]]:
    """Every measurement in order: (program, mode, step name); the order of the
    contenders rotates from one measurement to the next."""
    steps = []
    turn = 0
    for index in range(rounds):
        for shape in SHAPES:
            order = CONTENDERS[turn % len(CONTENDERS):] + CONTENDERS[:turn % len(CONTENDERS)]
            turn += 1
            for program, mode in order:
                steps.append((program, mode, f"{mode}:{shape}:{index}"))
    return steps


def pages(options, steps) -> dict:
    def loops(program):
        names = [name for p, _, name in steps if p == program]
        return benchlib.WAIT_FOR_GO_JS + LOOPS_JS % {
            "expected": json.dumps(VERSION), "big_length": BIG_LENGTH, "plan": json.dumps(names),
            "warmup": options.warmup, "width": IN_FLIGHT, "calls": options.calls,
            "flight_calls": options.flight_calls, "big_calls": options.big_calls}
    def raw(program, mode, mode_key):
        return RAW_JS % {"mode_key": mode_key, "mode": json.dumps(mode), "program": json.dumps(program)}
    result = {"/": html_page(title="bench", script=loops("orvelin") + OURS_JS)}
    for program, mode in CONTENDERS[1:]:
        result["/" + program] = html_page(title="bench", script=loops(program) + raw(program, mode, mode))
    # --calibrate: another copy of the raw program stands in for orvelin, its
    # "default" being the raw reply mode.
    result["/twin"] = html_page(title="bench", script=loops("orvelin") + raw("orvelin", "reply", "default"))
    return result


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
    return {(role, pid): cpu_ns(pid) for role, pid in app.process_roles()}


def cpu_per_call(before: dict, after: dict, calls: int) -> dict:
    """Microseconds of CPU per call, per role, between two samples."""
    used = dict.fromkeys(ROLES, 0)
    for key, value in after.items():
        used[key[0]] += max(0, value - before.get(key, 0))
    return {role: used[role] / 1000.0 / calls for role in ROLES}


class Runner:
    """Runs the steps of both programs' pages one at a time."""

    def __init__(self, server: PageServer, apps: dict, windows: dict, timeout: float):
        self.server, self.apps, self.windows, self.timeout = server, apps, windows, timeout

    def _report(self, program: str, key: str, name: str) -> dict:
        def match(data):
            return data.get("program") == program and (data.get(key) == name or "error" in data)
        report = self.server.wait_report(match, self.timeout)
        if "error" in report:
            raise RuntimeError(f"{program}: {report['error']}")
        return report

    def step(self, program: str, name: str, calls: int = 0) -> dict:
        """Lets one step of one page run; returns its result and CPU per call."""
        app = self.apps[program]
        ready = self._report(program, "ready", name)
        # The program at work has the focus, whichever it is.
        app.activate(self.windows[program])
        before = cpu_sample(app)
        benchlib.let_go(self.server, f"/go/{ready['loadId']}/{name}")
        done = self._report(program, "done", name)
        after = cpu_sample(app)
        # Figures must be of the carrier they are labelled with.
        if any(w.startswith(FALLBACK_WARNING) for w in done["warnings"]):
            raise RuntimeError(f"{program} fell back to another carrier: {done['warnings']}")
        return {"rate": done["result"], "cpu_us": cpu_per_call(before, after, calls) if calls else None}


def shape_label(shape: str) -> str:
    return {"one": "one", "flight": f"{IN_FLIGHT} in flight", "big": "~1 MiB"}[shape]


def run(options, binaries: dict) -> dict:
    """Every measurement: results[shape][(program, mode)] = [per round]."""
    url = f"http://127.0.0.1:{options.port}/"
    # Each program's arguments and window title.
    command_lines = {"orvelin": ([], "Orvelin")}
    for program in PROGRAMS[1:]:
        command_lines[program] = ([url + program, program], program)
    if options.calibrate:
        command_lines["orvelin"] = ([url + "twin", "twin"], "twin")
    calls = {"one": options.calls, "flight": options.flight_calls, "big": options.big_calls}
    steps = plan(options.rounds)
    results = {s: {c: [] for c in CONTENDERS} for s in SHAPES}
    # A screen wide enough for every window side by side, so that none
    # covers another.
    with benchlib.session(options.port, width=1300 * len(PROGRAMS), height=1100) as (display, server):
        for number, part in enumerate(launch_parts(steps, options.launches)):
            print(f"launch {number + 1}", flush=True)
            for path, body in pages(options, part).items():
                server.set_page(path, body)
            run_launch(options, binaries, command_lines, display, server, part, calls, results)
    return results


def launch_parts(steps: list, launches: int) -> list[list]:
    """The steps split by round into `launches` runs of the programs, in order:
    a program's speed varies from one launch to the next (where its memory
    lands, what its JIT makes of its first calls), so each program is started
    afresh for each part."""
    rounds = 1 + max(int(name.split(":")[2]) for _, _, name in steps)
    launches = max(1, min(launches, rounds))
    parts = [[] for _ in range(launches)]
    for step in steps:
        parts[int(step[2].split(":")[2]) * launches // rounds].append(step)
    return parts


def run_launch(options, binaries, command_lines, display, server, steps, calls, results) -> None:
    """Starts every program, runs `steps` and closes them again."""
    apps = {}
    try:
        for program in PROGRAMS:
            args, window_name = command_lines[program]
            apps[program] = App(display, binary=binaries[program], args=args,
                                window_name=window_name).__enter__()
        windows = {program: app.wait_window(options.timeout) for program, app in apps.items()}
        runner = Runner(server, apps, windows, options.timeout)
        for program in PROGRAMS:
            runner.step(program, "warmup")
        for program, mode, name in steps:
            shape, index = name.split(":")[1], int(name.split(":")[2])
            results[shape][(program, mode)].append(runner.step(program, name, calls[shape]))
            if all(len(results[s][c]) == index + 1 for s in SHAPES for c in CONTENDERS):
                print(f"round {index + 1}: " + "  ".join(
                    f"{s}: " + " ".join(f"{m} {results[s][(p, m)][-1]['rate']:.0f}"
                                        for p, m in CONTENDERS) for s in SHAPES), flush=True)
        for program, app in apps.items():
            app.close(windows[program])
        for program, app in apps.items():
            status = app.wait_exit(options.timeout)
            if status != 0:
                raise RuntimeError(f"{program} exited with status {status}")
    finally:
        for app in apps.values():
            app.__exit__(None, None, None)


def label(contender) -> str:
    program, mode = contender
    return "orvelin" if program == "orvelin" else f"raw {mode}"


def summarise(results: dict, options) -> dict:
    ours = CONTENDERS[0]
    medians = {}
    print()
    print(f"Medians over {options.rounds} rounds; calls per second (one at a time: {options.calls} "
          f"calls; {IN_FLIGHT} in flight: {options.flight_calls}), and for the ~1 MiB answer ms per "
          f"call ({options.big_calls} calls):")
    print(f"{'calls':>13}" + "".join(f"{label(c):>20}" for c in CONTENDERS)
          + "".join(f"{'/ ' + label(c):>22}" for c in CONTENDERS[1:]))
    for shape in SHAPES:
        runs = results[shape]
        rate = {c: median(r["rate"] for r in runs[c]) for c in CONTENDERS}
        # Ratios as "how many times faster orvelin is", from measurements taken in the
        # same round: for the big answer, time ratios (lower is better).
        paired = {c: median(o["rate"] / r["rate"] for o, r in zip(runs[ours], runs[c]))
                  for c in CONTENDERS[1:]}
        if shape == "big":
            shown = {c: 1000.0 / rate[c] for c in CONTENDERS}
            ratios = {c: 1.0 / paired[c] for c in CONTENDERS[1:]}
        else:
            shown, ratios = rate, paired
        medians[shape] = {label(c): shown[c] for c in CONTENDERS}
        medians[shape]["ratios"] = {label(c): ratios[c] for c in CONTENDERS[1:]}
        print(f"{shape_label(shape):>13}" + "".join(f"{shown[c]:20.1f}" for c in CONTENDERS)
              + "".join(f"{ratios[c]:22.2f}" for c in CONTENDERS[1:]))
    print("(ratios: medians of the per-round ratios orvelin / raw; calls per second for the small "
          "call, time per call for the ~1 MiB answer, so lower is better there)")
    print()
    print("CPU time per call in microseconds (medians): ui = the program's own process, "
          "web / network = the engine's processes")
    print(f"{'calls':>13}{'who':>20}" + "".join(f"{role:>9}" for role in ROLES) + f"{'total':>9}")
    for shape in SHAPES:
        for contender in CONTENDERS:
            runs = results[shape][contender]
            cpu = {role: median(r["cpu_us"][role] for r in runs) for role in ROLES}
            cpu["total"] = median(sum(r["cpu_us"].values()) for r in runs)
            medians[shape][f"{label(contender)} cpu_us"] = cpu
            print(f"{shape_label(shape):>13}{label(contender):>20}"
                  + "".join(f"{cpu[role]:9.1f}" for role in ROLES) + f"{cpu['total']:9.1f}")
    return medians


def add_options(parser) -> None:
    parser.add_argument("--rounds", type=int, default=5, help="measurements per contender and loop")
    parser.add_argument("--launches", type=int, default=3,
                        help="times every program is started; the rounds are shared among them")
    parser.add_argument("--calls", type=int, default=1000, help="calls one at a time, per round")
    parser.add_argument("--flight-calls", type=int, default=5000,
                        help=f"calls with {IN_FLIGHT} in flight, per round")
    parser.add_argument("--big-calls", type=int, default=20,
                        help="~1 MiB answers one at a time, per round")
    parser.add_argument("--warmup", type=int, default=300, help="unmeasured calls first, per mode")
    parser.add_argument("--raw-modes", nargs="*", choices=RAW_MODES, default=RAW_MODES,
                        help="the raw program's modes to measure (default: all)")
    parser.add_argument("--calibrate", action="store_true",
                        help="measure the raw program against a second copy of itself in "
                             "orvelin's place (its reply mode as the default): the ratios to "
                             "raw reply then show how far this machine's noise alone moves them")


def main() -> int:
    options = benchlib.parse_options(
        __doc__, add_options, build="build-bench", build_help="build tree holding both programs",
        port=47811, port_help="the port of orvelin's compiled-in URL", timeout=300.0,
        programs={"--raw": "the raw program (default: from --build)"})

    # The contenders of this run: orvelin and the raw modes asked for.
    CONTENDERS[:] = [("orvelin", "default")] + [(f"raw-{mode}", mode) for mode in options.raw_modes]
    PROGRAMS[:] = [program for program, _ in CONTENDERS]
    binaries = benchlib.find_programs(options, {"orvelin": benchlib.ORVELIN,
                                                "raw": benchlib.BARE_ENGINE})
    for program in PROGRAMS[1:]:
        binaries[program] = binaries["raw"]
    if options.calibrate:
        binaries["orvelin"] = binaries["raw"]
        print("calibration: the raw program in both places (the column orvelin is its twin)")
    if not benchlib.check_programs(binaries):
        return 2

    benchlib.print_load("before")
    results = run(options, binaries)
    benchlib.print_load("after")
    medians = summarise(results, options)
    rounds = {shape: {label(c): runs for c, runs in by.items()} for shape, by in results.items()}
    benchlib.write_json(options.json, {"rounds": rounds, "medians": medians})
    return 0


if __name__ == "__main__":
    sys.exit(main())
