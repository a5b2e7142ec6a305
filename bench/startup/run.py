#!/usr/bin/env python3
"""Start-up benchmark: orvelin against a bare GTK 3 + WebKitGTK 4.1 program.

For each program and run, under a private Xvfb (with openbox) and with a fresh
home directory:
  - load time: from just before exec to the moment the loopback server receives
    the page's report, posted from its load event (server-side timestamp);
  - the CPU time (user and system) each process of the program's tree has
    used when the report arrives, summed per role as below: how much work a
    start-up is, against how long it takes on the machine's cores;
  - peak resident memory (VmHWM) of each process of the program's tree, sampled
    just before the window is closed, summed per role: the UI process,
    WebKitWebProcess, WebKitNetworkProcess and any other helper (bwrap,
    xdg-dbus-proxy); and the UI process's resident set then (RSS, Pss).
The programs take turns in an order that rotates from run to run, so that all
of them see the same load on the machine. Prints the medians per program with
min-max, and each program's ratios to the bare program.

`--before` adds a second orvelin program (an older build, built for the same
port), measured in the same run: before and after side by side.
`--calibrate` adds a second copy of the bare program: how far its ratio to
the bare program strays from 1.0 is the machine's own noise.
`--no-sandbox` adds orvelin with the engine's sandbox turned off by the
timeline's probe ('orvelin-nosb'): what the sandbox costs, measured only.

`--timeline N` then starts every program N more times with a probe preloaded
(`orvelin_bench_timeline`, timeline.c) and prints where the time of one
start-up goes, as medians in ms after exec: the libraries loaded, the toolkit
up, the session bus, the web context made, spelling, the load asked, the
engine's processes spawned (asked by the program, and first seen in /proc),
the window shown, the page's navigation start, the first request reaching
the server, the response, the first paint, DOMContentLoaded and the load
report reaching the server. The probe also gives the UI process's resident
set at each step: what each step adds to the program's memory.

`--parts N` then starts orvelin, orvelin without a spelling dictionary (a
locale whose language has none installed) and the bare program N times each
and prints the UI process's resident set by mapping (its heap, anonymous
memory, each library and file), medians, largest differences first: which
part of the program costs what.

orvelin loads its compiled-in URL, so it must have been built with
-DORVELIN_APP_URL=http://127.0.0.1:<port>/ (default port 47801); the bare
program is given the same URL on its command line.

    python3 bench/startup/run.py --build build-e2e [--runs 10] [--before OLD/src/orvelin]
                                 [--timeline 3]
"""

import os
import sys
import tempfile
import threading
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1]))
import benchlib  # noqa: E402
from benchlib import ROLES, median  # noqa: E402
from harness import App, Display, PageServer, html_page, is_load, process_name  # noqa: E402

# The page reports its own timing (navigation start, response, paint, load)
# a moment after its load event, so that a paint that follows the load is in.
PAGE = html_page(title="Start-up benchmark", body="""
<main style="font: 16px system-ui, sans-serif; max-width: 40em; margin: 3em auto">
  <h1>Start-up benchmark</h1>
  <p>A small page: the time measured ends when its load event has posted a report.</p>
</main>""", script="""
let firstFrame = null;
requestAnimationFrame(() => requestAnimationFrame(() => { firstFrame = performance.now(); }));
addEventListener('load', () => setTimeout(() => {
  const nav = performance.getEntriesByType('navigation')[0] || {};
  const paint = {};
  for (const entry of performance.getEntriesByType('paint')) paint[entry.name] = entry.startTime;
  report({ timeline: { origin: performance.timeOrigin, requestStart: nav.requestStart,
                       responseEnd: nav.responseEnd, domContentLoaded: nav.domContentLoadedEventStart,
                       loadEventStart: nav.loadEventStart, paint, firstFrame } });
}, 500));
""")

PROBE = "bench/startup/liborvelin_bench_timeline.so"

# The helper processes whose first appearance the timeline reports, by the
# name /proc gives them (argv[0] once they run their own program).
HELPERS = {"bwrap": "bwrap", "xdg-dbus-proxy": "dbus proxy",
           "WebKitNetworkProcess": "network process", "WebKitWebProcess": "web process"}

# The rows of the timeline: (label, key of the step's time).
TIMELINE_ROWS = [
    ("libraries loaded", "libraries loaded"),
    ("toolkit up", "toolkit"),
    ("bus connected", "bus connection"),
    ("bus name registered", "bus name"),
    ("website data manager made", "data manager"),
    ("web context made", "context"),
    ("spelling languages set", "spelling languages set"),
    ("page load asked", "load asked"),
    ("network process spawn asked", "spawn network"),
    ("dbus proxy spawn asked", "spawn dbus proxy"),
    ("web process spawn asked", "spawn web"),
    ("window made", "window made"),
    ("window shown", "window shown"),
    ("main loop", "main loop"),
    ("bwrap seen", "seen bwrap"),
    ("dbus proxy seen", "seen dbus proxy"),
    ("network process seen", "seen network process"),
    ("web process seen", "seen web process"),
    ("navigation start (page)", "page origin"),
    ("first request (server)", "first request"),
    ("response end (page)", "page responseEnd"),
    ("DOMContentLoaded (page)", "page domContentLoaded"),
    ("first paint (page)", "page paint"),
    ("load event (page)", "page loadEventStart"),
    ("load report (server)", "load"),
]


CLOCK_TICKS = os.sysconf("SC_CLK_TCK")


def cpu_ms(pid: int) -> float:
    """User and system CPU time of a process (all its threads, live and ended)
    in ms; 0 when it has gone. /proc counts in clock ticks (10 ms here). The
    engine benchmark's per-thread sum (`cpu_ns`) is finer but leaves out the
    threads that have ended."""
    try:
        fields = Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()
    except (OSError, IndexError):
        return 0.0
    # After the name: state is field 3 of stat(5), utime 14 and stime 15.
    return (int(fields[11]) + int(fields[12])) * 1000.0 / CLOCK_TICKS


def cpu_by_role(app: App) -> dict:
    """CPU ms per role (as in ROLES) of the program's processes alive now."""
    roles = dict.fromkeys(ROLES, 0.0)
    for role, pid in app.process_roles():
        roles[role] += cpu_ms(pid)
    return roles


def drain(server: PageServer) -> None:
    """Takes out every queued report: each launch reads only its own."""
    while True:
        try:
            server.wait_report(None, timeout=0)
        except TimeoutError:
            return


def measure(display: Display, server: PageServer, binary: str, args: list, window_name: str,
            settle: float, timeout: float, env: dict) -> dict:
    drain(server)
    with App(display, binary=binary, args=args, window_name=window_name, env=env) as app:
        report = server.wait_report_entry(is_load, timeout=timeout)
        load_ms = (report.time - app.start_time) * 1000.0
        cpu = cpu_by_role(app)
        window = app.wait_window(timeout)
        time.sleep(settle)
        rss = app.peak_rss()
        ui = benchlib.memory_kib(app.pid)
        processes = len(app.process_tree())
        app.close(window)
        status = app.wait_exit(timeout)
    if status != 0:
        raise RuntimeError(f"{binary} exited with status {status}")
    return {"load_ms": load_ms, "cpu_ms": cpu, "rss_kib": rss, "ui_rss_kib": ui.get("rss", 0),
            "ui_pss_kib": ui.get("pss", 0), "processes": processes}


class ProcessWatch:
    """Notes when each helper process first shows under a program, polling
    /proc every few milliseconds (the children of each process's threads:
    the harness's `descendants` reads every process's stat, too much work
    every 2 ms on the machine being measured)."""

    def __init__(self, pid: int, interval: float = 0.002):
        self.pid = pid
        self.interval = interval
        self.seen: dict[str, float] = {}
        self._stop = threading.Event()
        self._thread = threading.Thread(target=self._run, name="process-watch", daemon=True)

    def __enter__(self) -> "ProcessWatch":
        self._thread.start()
        return self

    def __exit__(self, *exc) -> None:
        self._stop.set()
        self._thread.join(2)

    @staticmethod
    def _children(pid: int) -> list[int]:
        children = []
        try:
            for task in os.listdir(f"/proc/{pid}/task"):
                with open(f"/proc/{pid}/task/{task}/children") as listed:
                    children.extend(int(child) for child in listed.read().split())
        except OSError:
            pass
        return children

    def _run(self) -> None:
        while not self._stop.is_set() and len(self.seen) < len(HELPERS):
            now = time.monotonic()
            todo, found = [self.pid], []
            while todo:
                pid = todo.pop()
                for child in self._children(pid):
                    found.append(child)
                    todo.append(child)
            for pid in found:
                name = HELPERS.get(process_name(pid))
                if name and name not in self.seen:
                    self.seen[name] = now
            time.sleep(self.interval)


def read_probe(path: Path) -> list[tuple[float, str, str, str, int, float]]:
    """(time, step, phase, detail, resident KiB, main-thread CPU ms or -1) per line."""
    lines = []
    if not path.exists():
        return lines
    for line in path.read_text().splitlines():
        parts = line.split("\t")
        if len(parts) >= 6:
            lines.append((float(parts[0]), parts[1], parts[2], parts[3], int(parts[4]), float(parts[5])))
    return lines


def timeline_once(display: Display, server: PageServer, binary: str, args: list, window_name: str,
                  probe: str, timeout: float, variant_env: dict) -> dict:
    """One launch under the probe: step -> seconds after exec, and step ->
    the UI process's resident set then (KiB)."""
    with tempfile.TemporaryDirectory(prefix="orvelin-timeline-") as folder:
        marks = Path(folder) / "marks"
        env = {**variant_env, "LD_PRELOAD": probe, "ORVELIN_TIMELINE_FILE": str(marks)}
        drain(server)
        requests_before = len(server.requests)
        wall_offset = time.time() - time.monotonic()
        with App(display, binary=binary, args=args, window_name=window_name, env=env) as app, \
                ProcessWatch(app.pid) as watch:
            start = app.start_time
            load = server.wait_report_entry(is_load, timeout=timeout)
            page = server.wait_report("timeline", timeout=timeout)["timeline"]
            window = app.wait_window(timeout)
            app.close(window)
            app.wait_exit(timeout)
            seen = dict(watch.seen)
        steps: dict[str, float] = {}
        memory: dict[str, int] = {}
        cpu: dict[str, float] = {}
        spans: dict[str, float] = {}

        def note(key: str, at: float, rss: int = 0, cpu_ms: float = -1) -> None:
            if key not in steps:
                steps[key] = at - start
                if rss > 0:
                    memory[key] = rss
                if cpu_ms >= 0:
                    cpu[key] = cpu_ms
        calls: dict[str, float] = {}
        for at, step, phase, detail, rss, cpu_ms in read_probe(marks):
            # How long the first call of each step took, from call to return.
            if phase == "call" and step not in calls:
                calls[step] = at
            elif phase == "return" and step in calls and f"{step} span" not in spans:
                spans[f"{step} span"] = at - calls[step]
            if step == "spawn" and phase == "call":
                kind = {"WebKitWebProcess": "web", "WebKitNetworkProcess": "network",
                        "xdg-dbus-proxy": "dbus proxy"}.get(detail)
                if kind:
                    note(f"spawn {kind}", at, rss, cpu_ms)
            elif step in ("libraries loaded", "toolkit", "bus connection", "bus name", "context",
                          "spelling languages set", "data manager"):
                if phase == "return":
                    note(step, at, rss, cpu_ms)
            elif step in ("load asked", "window made", "window shown", "main loop") and phase == "call":
                note(step, at, rss, cpu_ms)
        for name, at in seen.items():
            note(f"seen {name}", at)
        first = [r.time for r in server.requests[requests_before:] if r.path == "/"]
        if first:
            note("first request", first[0])
        note("load", load.time)
        origin = page["origin"] / 1000.0 - wall_offset
        note("page origin", origin)
        for key in ("responseEnd", "domContentLoaded", "loadEventStart"):
            if page.get(key):
                note(f"page {key}", origin + page[key] / 1000.0)
        paint = page.get("paint") or {}
        first_paint = paint.get("first-contentful-paint") or paint.get("first-paint") or page.get("firstFrame")
        if first_paint:
            note("page paint", origin + first_paint / 1000.0)
        return {"steps": steps, "memory": memory, "cpu": cpu, "spans": spans,
                "paint_source": "paint timing" if paint else "second animation frame"}


# The calls whose own duration the timeline prints: (label, probe step).
SPAN_ROWS = [
    ("toolkit start (gtk_init)", "toolkit span"),
    ("session bus connection", "bus connection span"),
    ("bus name registration", "bus name span"),
    ("website data manager", "data manager span"),
    ("web context (bare: + web view)", "context span"),
    ("spelling languages set", "spelling languages set span"),
    ("page load asked (spawns)", "load asked span"),
    ("window shown", "window shown span"),
]

# A locale whose language has no spelling dictionary installed: spelling
# stays off, and nothing else of the program changes.
NO_DICTIONARY = {"LANGUAGE": "de_DE:de", "LC_ALL": "", "LC_MESSAGES": "", "LANG": "C.UTF-8"}


def resident_by_mapping(pid: int) -> dict:
    """KiB resident per mapping of a process: [heap], [anon], [stack] or the
    file's name."""
    parts: dict[str, int] = {}
    name = "[anon]"
    try:
        text = Path(f"/proc/{pid}/smaps").read_text()
    except OSError:
        return parts
    for line in text.splitlines():
        fields = line.split()
        if not fields:
            continue
        if "-" in fields[0] and not fields[0].endswith(":"):
            path = fields[5] if len(fields) > 5 else "[anon]"
            name = os.path.basename(path) if path.startswith("/") else path
        elif fields[0] == "Rss:":
            parts[name] = parts.get(name, 0) + int(fields[1])
    return parts


def memory_parts(display: Display, server: PageServer, programs: dict, runs: int, timeout: float,
                 settle: float) -> dict:
    """name -> list of resident_by_mapping of the UI process, after the load and ``settle``."""
    found = {name: [] for name in programs}
    for index in range(runs):
        for name, (binary, args, window_name, env) in programs.items():
            drain(server)
            with App(display, binary=binary, args=args, window_name=window_name, env=env) as app:
                server.wait_report_entry(is_load, timeout=timeout)
                window = app.wait_window(timeout)
                time.sleep(settle)
                found[name].append(resident_by_mapping(app.pid))
                app.close(window)
                app.wait_exit(timeout)
            print(f"{name:12} parts {index + 1}", flush=True)
    return found


def print_parts(found: dict, rows: int = 16) -> None:
    names = list(found)
    keys = set()
    for runs in found.values():
        for parts in runs:
            keys |= set(parts)
    medians = {name: {key: median([parts.get(key, 0) for parts in runs]) for key in keys}
               for name, runs in found.items()}
    print()
    print("UI process resident set by mapping, KiB (medians), largest differences to bare first:")
    print(f"{'mapping':40}" + "".join(f"{name:>14}" for name in names))
    print(f"{'total':40}" + "".join(f"{sum(medians[name].values()):14.0f}" for name in names))
    spread = sorted(keys, key=lambda key: -max(abs(medians[name][key] - medians["bare"][key])
                                               for name in names))
    for key in spread[:rows]:
        print(f"{key[:40]:40}" + "".join(f"{medians[name][key]:14.0f}" for name in names))


def print_timeline(timelines: dict) -> None:
    names = list(timelines)
    print()
    print("Start-up timeline: ms after exec, medians over "
          + ", ".join(f"{name} {len(runs)}" for name, runs in timelines.items()) + " launches")
    print(f"{'step':32}" + "".join(f"{name:>12}" for name in names))
    for label, key in TIMELINE_ROWS:
        cells = []
        for name in names:
            values = [run["steps"][key] * 1000.0 for run in timelines[name] if key in run["steps"]]
            cells.append(f"{median(values):12.1f}" if values else f"{'-':>12}")
        if any(cell.strip() != "-" for cell in cells):
            print(f"{label:32}" + "".join(cells))
    sources = {run["paint_source"] for runs in timelines.values() for run in runs}
    print(f"(first paint: {', '.join(sorted(sources))})")
    print()
    print("How long each of these calls took on the main thread, ms (medians):")
    print(f"{'call':32}" + "".join(f"{name:>12}" for name in names))
    for label, key in SPAN_ROWS:
        cells = []
        for name in names:
            values = [run["spans"][key] * 1000.0 for run in timelines[name] if key in run.get("spans", {})]
            cells.append(f"{median(values):12.1f}" if values else f"{'-':>12}")
        if any(cell.strip() != "-" for cell in cells):
            print(f"{label:32}" + "".join(cells))
    for title, field, scale in (
            ("CPU time of the UI process's main thread by each step, ms (medians): its own work, "
             "whatever else the machine runs", "cpu", 1.0),
            ("UI process resident set at each step, MiB (medians):", "memory", 1 / 1024.0)):
        print()
        print(title)
        print(f"{'step':32}" + "".join(f"{name:>12}" for name in names))
        for label, key in TIMELINE_ROWS:
            cells = []
            for name in names:
                values = [run[field][key] * scale for run in timelines[name] if key in run.get(field, {})]
                cells.append(f"{median(values):12.1f}" if values else f"{'-':>12}")
            if any(cell.strip() != "-" for cell in cells):
                print(f"{label:32}" + "".join(cells))


def summarise(runs: list) -> dict:
    summary = {"load_ms": median([r["load_ms"] for r in runs]),
               "load_ms_min": min(r["load_ms"] for r in runs),
               "load_ms_max": max(r["load_ms"] for r in runs)}
    for role in ROLES:
        summary[role] = median([r["rss_kib"][role] for r in runs]) / 1024.0
    summary["total"] = median([sum(r["rss_kib"].values()) for r in runs]) / 1024.0
    summary["ui_rss"] = median([r["ui_rss_kib"] for r in runs]) / 1024.0
    summary["ui_pss"] = median([r["ui_pss_kib"] for r in runs]) / 1024.0
    summary["processes"] = median([r["processes"] for r in runs])
    for role in ROLES:
        summary["cpu_" + role] = median([r["cpu_ms"][role] for r in runs])
    summary["cpu_total"] = median([sum(r["cpu_ms"].values()) for r in runs])
    return summary


def add_options(parser) -> None:
    parser.add_argument("--runs", type=int, default=10, help="measured runs per program")
    parser.add_argument("--warmup", type=int, default=1, help="unmeasured runs per program first")
    parser.add_argument("--settle", type=float, default=1.0,
                        help="seconds between the load and the memory sample")
    parser.add_argument("--only", choices=["orvelin", "bare"], help="measure one program only")
    parser.add_argument("--before", help="a second orvelin program (an older build for the same "
                                         "port), measured alongside as 'before'")
    parser.add_argument("--calibrate", action="store_true",
                        help="also measure a second copy of the bare program ('bare-twin')")
    parser.add_argument("--no-sandbox", action="store_true",
                        help="also measure orvelin with the sandbox off ('orvelin-nosb'; the probe "
                             "turns it off: a measurement only)")
    parser.add_argument("--timeline", type=int, default=0, metavar="N",
                        help="then N launches of each program under the timeline's probe")
    parser.add_argument("--probe", help="the probe library (default: from --build)")
    parser.add_argument("--parts", type=int, default=0, metavar="N",
                        help="then N launches each of orvelin, orvelin without a spelling "
                             "dictionary and bare, for the UI process's memory by mapping")


def main() -> int:
    options = benchlib.parse_options(
        __doc__, add_options, build="build-e2e", build_help="build tree holding both programs",
        port=47801, timeout=60.0, programs={"--bare": "the bare program (default: from --build)"})

    url = f"http://127.0.0.1:{options.port}/"
    binaries = benchlib.find_programs(options, {"orvelin": benchlib.ORVELIN,
                                                "bare": "bench/startup/orvelin_bench_bare"})
    probe = options.probe or str(options.build / PROBE)
    # name -> (program, arguments, window title, environment)
    programs = {}
    if options.before and options.only != "bare":
        programs["before"] = (options.before, [], "Orvelin", {})
    programs["orvelin"] = (binaries["orvelin"], [], "Orvelin", {})
    if options.no_sandbox and options.only != "bare":
        programs["orvelin-nosb"] = (binaries["orvelin"], [], "Orvelin",
                                    {"LD_PRELOAD": probe, "ORVELIN_PROBE_SANDBOX": "off"})
    programs["bare"] = (binaries["bare"], [url], "bare", {})
    if options.calibrate:
        programs["bare-twin"] = (binaries["bare"], [url], "bare", {})
    if options.only:
        programs = {name: program for name, program in programs.items()
                    if name == options.only or (options.only == "orvelin" and name != "bare")}
    if not benchlib.check_programs({name: program[0] for name, program in programs.items()}):
        return 2
    if (options.timeline or options.no_sandbox) and not os.access(probe, os.R_OK):
        print(f"no timeline probe at {probe}", file=sys.stderr)
        return 2

    results = {name: [] for name in programs}
    timelines = {name: [] for name in programs}
    benchlib.print_load("before")
    with benchlib.session(options.port) as (display, server):
        server.set_page("/", PAGE)
        order = list(programs)
        for index in range(options.warmup + options.runs):
            measured = index >= options.warmup
            # The order rotates, so that no program always runs on a warmer machine.
            turn = order[index % len(order):] + order[:index % len(order)]
            for name in turn:
                binary, args, window_name, env = programs[name]
                result = measure(display, server, binary, args, window_name, options.settle,
                                 options.timeout, env)
                label = f"run {index - options.warmup + 1}" if measured else "warm-up"
                print(f"{name:12} {label:8} load {result['load_ms']:7.1f} ms   peak RSS "
                      + "  ".join(f"{role} {result['rss_kib'][role] / 1024:6.1f}" for role in ROLES)
                      + f"  total {sum(result['rss_kib'].values()) / 1024:6.1f} MiB"
                      + f"   UI now RSS {result['ui_rss_kib'] / 1024:6.1f} Pss {result['ui_pss_kib'] / 1024:6.1f}"
                      + f"   CPU to the load {sum(result['cpu_ms'].values()):6.0f} ms",
                      flush=True)
                if measured:
                    results[name].append(result)
        for index in range(options.timeline):
            turn = order[index % len(order):] + order[:index % len(order)]
            for name in turn:
                binary, args, window_name, env = programs[name]
                variant = {key: value for key, value in env.items() if key != "LD_PRELOAD"}
                timelines[name].append(timeline_once(display, server, binary, args, window_name,
                                                     probe, options.timeout, variant))
                print(f"{name:12} timeline {index + 1}", flush=True)
        parts = {}
        if options.parts:
            parts = memory_parts(display, server, {
                "orvelin": (binaries["orvelin"], [], "Orvelin", {}),
                "no-dictionary": (binaries["orvelin"], [], "Orvelin", NO_DICTIONARY),
                "bare": (binaries["bare"], [url], "bare", {})}, options.parts, options.timeout,
                max(options.settle, 2.0))

    benchlib.print_load("after")
    summaries = {}
    if options.runs:
        summaries = {name: summarise(runs) for name, runs in results.items()}
        print()
        print(f"Medians over {options.runs} runs (peak RSS in MiB, VmHWM summed per role; "
              "UI RSS and Pss after the settle):")
        header = (f"{'program':14}{'load ms':>10}{'min':>8}{'max':>8}"
                  + "".join(f"{role:>9}" for role in ROLES) + f"{'total':>9}{'UI RSS':>9}{'UI Pss':>9}"
                  + f"{'procs':>7}")
        print(header)
        for name, s in summaries.items():
            print(f"{name:14}{s['load_ms']:10.1f}{s['load_ms_min']:8.1f}{s['load_ms_max']:8.1f}"
                  + "".join(f"{s[role]:9.1f}" for role in ROLES)
                  + f"{s['total']:9.1f}{s['ui_rss']:9.1f}{s['ui_pss']:9.1f}{s['processes']:7.0f}")
        if "bare" in summaries:
            b = summaries["bare"]
            for name, o in summaries.items():
                if name == "bare":
                    continue

                def ratio(key):
                    return f"{o[key] / b[key]:9.2f}" if b[key] else f"{'-':>9}"
                print(f"{name + '/bare':14}{ratio('load_ms')}{'':16}"
                      + "".join(ratio(role) for role in ROLES) + ratio("total") + ratio("ui_rss")
                      + ratio("ui_pss"))
        print()
        print("CPU time used by the load report, ms, medians (user + system of the processes "
              "alive then, per role); 'cores' is the total over the load time: how many cores "
              "the start-up kept busy on average:")
        print(f"{'program':14}" + "".join(f"{role:>9}" for role in ROLES) + f"{'total':>9}{'cores':>7}")
        for name, s in summaries.items():
            print(f"{name:14}" + "".join(f"{s['cpu_' + role]:9.0f}" for role in ROLES)
                  + f"{s['cpu_total']:9.0f}{s['cpu_total'] / s['load_ms']:7.2f}")
    if options.timeline:
        print_timeline(timelines)
    if parts:
        print_parts(parts)
    benchlib.write_json(options.json, {"runs": results, "medians": summaries, "timelines": timelines,
                                       "parts": parts})
    return 0


if __name__ == "__main__":
    sys.exit(main())
