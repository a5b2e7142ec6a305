#!/usr/bin/env python3
"""A working day, compressed: the real program under a busy page for a long time.

The page is the workload of the call stress test (tests/e2e/working_day.py)
with everything a day brings switched on: about 1-second cycles of rounds of
calls of every granted command group, an image made, read and closed, events
from the page to itself and from the window (it maximizes and restores
itself, "bridge://resize"), a 20-item menu bar rebuilt with a channel per
item, item texts changed, and a reload or a navigation at the end of each
cycle. The driver presses the accelerator of the bar's first item every few
seconds (a message on its channel) and kills the web process `--kills` times
(SIGKILL); the program reloads the page in a new one.

Every `--sample` seconds it reads, for each process of the program's tree,
RSS, Pss and USS (its private pages) from /proc/<pid>/smaps_rollup, the
open file descriptors and the threads, summed per role: the UI process, the web process, the network
process and the sandbox's helpers (bwrap, xdg-dbus-proxy). It prints a line
per sample, and a line whenever the page stalls: no cycle completed for a
while, with the calls the page names as unsettled (its beat, once a second,
lists every call older than a few seconds, with the bridge's own count of
the document's unsettled calls).

At the end it prints the calls made, the calls lost (never settled, their
document gone without completing its cycle), the cycles completed, failures,
events and clicks, and, from the samples after the warm-up, the slope of
each role's memory and descriptors (least squares, per hour): the UI and
network processes over the whole run, the web process per life (each kill
starts a new one, whose own warm-up is left out). Then it closes the
window and checks that the program ends with status 0 and leaves no process
behind.

Carriers: `default` (orvelin), `scheme` (orvelin_scheme_first from the test
build: calls go to the ipc scheme first) and `message` (orvelin_scheme_first
on a page whose Content-Security-Policy blocks the ipc scheme: every
document moves to the message transport).

    python3 bench/soak/run.py --build build --port 47841 --minutes 30 [--carrier default]
"""

import json
import os
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1]))
import benchlib  # noqa: E402
from benchlib import ROLES  # noqa: E402
from harness import App, process_name, start_time  # noqa: E402
from working_day import WorkingDayMonitor, working_day_page  # noqa: E402

CARRIERS = {"default": (benchlib.ORVELIN, None),
            "scheme": ("tests/e2e/orvelin_scheme_first", None),
            "message": ("tests/e2e/orvelin_scheme_first", "default-src 'self' 'unsafe-inline'")}
ACCELERATOR = "CmdOrCtrl+Shift+F8"
ACCELERATOR_KEYS = "ctrl+shift+F8"
# A call unsettled this long is lost (a cycle takes about a second).
LOST_AFTER = 8.0
# No cycle completed for this long is a stall.
STALL_AFTER = 10.0
MIB = 1024.0


def process_sample(pid: int) -> dict:
    """RSS, Pss, USS (its private pages; KiB), descriptors and threads of one
    process; empty when it is gone."""
    sample = benchlib.memory_kib(pid)
    if not sample:
        return {}
    try:
        sample["fds"] = len(os.listdir(f"/proc/{pid}/fd"))
        for line in Path(f"/proc/{pid}/status").read_text().splitlines():
            if line.startswith("Threads:"):
                sample["threads"] = int(line.split()[1])
    except OSError:
        return {}
    return sample


def sample_tree(app: App, seen: dict) -> dict:
    """Per role: processes, RSS, Pss and USS (KiB), descriptors and threads,
    summed; the pids of the web processes and each helper's own figures. Every process met is added to
    ``seen`` (pid -> (start time, name))."""
    roles = {role: {"processes": 0, "rss": 0, "pss": 0, "uss": 0, "fds": 0, "threads": 0}
             for role in ROLES}
    web, helpers = [], []
    for role, pid in app.process_roles():
        sample = process_sample(pid)
        if not sample:
            continue
        if pid != app.pid and pid not in seen:
            seen[pid] = (start_time(pid), process_name(pid))
        totals = roles[role]
        totals["processes"] += 1
        for key in ("rss", "pss", "uss", "fds", "threads"):
            totals[key] += sample.get(key, 0)
        if role == "web":
            web.append(pid)
        if role == "other":
            helpers.append({"pid": pid, "name": process_name(pid), **sample})
    return {"roles": roles, "web_pids": web, "helpers": helpers}


def slope_per_hour(points: list) -> float:
    """Least-squares slope of (seconds, value) points, per hour; NaN for fewer than 3."""
    if len(points) < 3:
        return float("nan")
    n = len(points)
    mean_t = sum(t for t, _ in points) / n
    mean_v = sum(v for _, v in points) / n
    var = sum((t - mean_t) ** 2 for t, _ in points)
    if var == 0:
        return float("nan")
    return sum((t - mean_t) * (v - mean_v) for t, v in points) / var * 3600.0


def print_windows(samples: list, kills: list, window: float, warmup: float) -> None:
    """Medians of each role's RSS and USS per window of ``window`` seconds
    after the warm-up: a trend that a garbage collector's ups and downs
    within a window do not hide. A window that holds a kill is marked; the
    web process's figures start again after it."""
    after = [s for s in samples if s["t"] >= warmup]
    if not after:
        return
    print()
    print(f"Medians per {window / 60:g}-minute window after the warm-up, RSS / USS MiB:")
    print(f"{'minutes':>14}" + "".join(f"{role:>18}" for role in ROLES))
    start = warmup
    end = max(s["t"] for s in after)
    while start < end:
        chunk = [s for s in after if start <= s["t"] < start + window]
        start += window
        if not chunk:
            continue
        cells = []
        for role in ROLES:
            present = [s for s in chunk if s["roles"][role]["processes"]]
            if not present:
                cells.append(f"{'-':>18}")
                continue
            rss = benchlib.median(s["roles"][role]["rss"] for s in present) / MIB
            uss = benchlib.median(s["roles"][role]["uss"] for s in present) / MIB
            cells.append(f"{rss:9.1f} / {uss:6.1f}")
        killed = any(start - window <= t < start for t in kills)
        label = f"{(start - window) / 60:5.1f}-{min(start, end) / 60:5.1f}"
        print(f"{label:>14}" + "".join(cells) + ("  (web process killed)" if killed else ""))


def add_options(parser) -> None:
    parser.add_argument("--minutes", type=float, default=30.0, help="how long the day lasts")
    parser.add_argument("--carrier", choices=list(CARRIERS), default="default")
    parser.add_argument("--warmup", type=float, default=5.0,
                        help="minutes at the start (and after each kill, for the web process) "
                             "left out of the slopes")
    parser.add_argument("--sample", type=float, default=10.0, help="seconds between samples")
    parser.add_argument("--kills", type=int, default=2, help="times the web process is killed")
    parser.add_argument("--press", type=float, default=5.0,
                        help="seconds between presses of the menu item's accelerator (0: none)")
    parser.add_argument("--cycle", type=float, default=1.0, help="seconds per cycle of the page")
    parser.add_argument("--window", type=float, default=5.0,
                        help="minutes per window of the medians printed at the end")


def main() -> int:
    options = benchlib.parse_options(__doc__, add_options, build="build-e2e", port=47801, timeout=60.0,
                                     build_help="a build tree with tests (orvelin_scheme_first)")
    path, csp = CARRIERS[options.carrier]
    binary = options.orvelin or str(options.build / path)
    if not benchlib.check_programs({options.carrier: binary}):
        return 2

    duration = options.minutes * 60.0
    warmup = options.warmup * 60.0
    kill_at = [duration * (k + 1) / (options.kills + 1) for k in range(options.kills)]
    page = working_day_page(cycle_seconds=options.cycle, every_group=True, window_events=True,
                            menu_accelerator=ACCELERATOR)
    samples, kills, stalls = [], [], []
    seen = {}  # every helper process met: pid -> (start time, name)
    presses = 0
    benchlib.print_load("before")
    print(f"carrier {options.carrier}: {binary}, {options.minutes:g} minutes, kills at "
          + ", ".join(f"{t / 60:.1f}" for t in kill_at) + " min", flush=True)
    with benchlib.session(options.port) as (display, server):
        server.set_page("/", page, headers={"Content-Security-Policy": csp} if csp else None)
        with App(display, binary=binary) as app, WorkingDayMonitor(server) as monitor:
            window = app.wait_window(options.timeout)
            started = time.monotonic()
            next_sample = started
            next_press = started + options.press if options.press > 0 else float("inf")
            stalled_since = None
            while True:
                now = time.monotonic()
                elapsed = now - started
                if elapsed >= duration:
                    break
                if not app.running():
                    print("the program ended", flush=True)
                    break
                if kill_at and elapsed >= kill_at[0]:
                    kill_at.pop(0)
                    killed = app.kill_web_processes()
                    kills.append(elapsed)
                    print(f"{elapsed / 60:7.2f} min  killed the web process {killed}", flush=True)
                if now >= next_press:
                    try:
                        app.key(window, ACCELERATOR_KEYS)
                        presses += 1
                    except Exception as error:  # a busy X server: the next press is another try
                        print(f"{elapsed / 60:7.2f} min  press failed: {error}", flush=True)
                    next_press += options.press
                if now >= next_sample:
                    day = monitor.snapshot()
                    tree = sample_tree(app, seen)
                    idle = time.monotonic() - day.last_cycle_at
                    samples.append({"t": elapsed, "cycles": day.cycles, "calls": day.calls_made(),
                                    "failed": day.failed, "lost": len(day.lost(LOST_AFTER)),
                                    "roles": tree["roles"], "web_pids": tree["web_pids"],
                                    "helpers": tree["helpers"]})
                    r = tree["roles"]
                    print(f"{elapsed / 60:7.2f} min  cycles {day.cycles:5d}  calls {day.calls_made():8d}  "
                          f"failed {day.failed}  lost {len(day.lost(LOST_AFTER))}  "
                          + "  ".join(f"{role} {r[role]['rss'] / MIB:6.1f}/{r[role]['pss'] / MIB:6.1f} MiB "
                                      f"{r[role]['fds']:3d} fd" for role in ROLES)
                          + f"  helpers {r['other']['processes']}", flush=True)
                    if idle > STALL_AFTER:
                        if stalled_since is None:
                            stalled_since = elapsed - idle
                        overdue = sorted(day.overdue.values(), key=lambda late: -late["waited_ms"])[:5]
                        print(f"{elapsed / 60:7.2f} min  STALL: no cycle for {idle:.0f} s; "
                              f"unsettled calls named by the page: {overdue}", flush=True)
                    elif stalled_since is not None:
                        stalls.append((stalled_since, elapsed))
                        stalled_since = None
                    next_sample += options.sample
                time.sleep(0.2)
            day = monitor.snapshot()
            lost = day.lost(LOST_AFTER)
            sample_tree(app, seen)
            ended = time.monotonic() - started
            status = None
            if app.running():
                app.close(window)
                try:
                    status = app.wait_exit(options.timeout)
                except TimeoutError:
                    status = "did not end"
            # Whatever of the program's tree outlived it, given a moment to go.
            left = []
            deadline = time.monotonic() + 5.0
            while time.monotonic() < deadline:
                left = [(pid, name) for pid, (started_at, name) in seen.items()
                        if started_at is not None and start_time(pid) == started_at]
                if not left:
                    break
                time.sleep(0.2)
        if stalled_since is not None:
            stalls.append((stalled_since, ended))
    benchlib.print_load("after")

    print()
    print(f"Carrier {options.carrier}: {ended / 60:.1f} minutes, {day.cycles} cycles completed, "
          f"{day.calls_made()} calls made, {len(lost)} lost, {day.failed} failed"
          + (f" (first: {day.first_failure})" if day.first_failure else ""))
    print(f"events: page emits {day.emitted}, delivered {day.delivered}; window events delivered "
          f"{day.native_events}; accelerator presses {presses}, channel messages {day.menu_clicks}")
    print(f"web process killed {len(kills)} times; stalls (no cycle for {STALL_AFTER:g} s): "
          + (", ".join(f"{a / 60:.1f}-{b / 60:.1f} min" for a, b in stalls) or "none"))
    if lost:
        print(f"lost calls: {lost[:10]}")
    print(f"end: exit status {status}; {len(seen)} helper processes met in the run, "
          f"left behind: {left or 'none'}")

    # Slopes after the warm-up: the UI, network and helper processes over
    # the whole run, the web process per life.
    after = [s for s in samples if s["t"] >= warmup]
    lives = [0.0] + kills + [float("inf")]
    print()
    print(f"Memory and descriptors after the {options.warmup:g}-minute warm-up "
          f"({len(after)} samples), first -> last and slope per hour:")
    print(f"{'role':16}{'RSS MiB':>20}{'/h':>8}{'Pss MiB':>20}{'/h':>8}{'USS MiB':>20}{'/h':>8}"
          f"{'fds':>12}{'/h':>8}{'threads':>12}{'procs':>8}")
    slopes = {}

    def row(label: str, points: list, role: str) -> None:
        if len(points) < 3:
            print(f"{label:16}  (too few samples)")
            return
        first, last = points[0]["roles"][role], points[-1]["roles"][role]
        cells = {}
        for key in ("rss", "pss", "uss", "fds"):
            scale = MIB if key != "fds" else 1.0
            cells[key] = slope_per_hour([(p["t"], p["roles"][role][key] / scale) for p in points])
        slopes[label] = cells
        print(f"{label:16}{first['rss'] / MIB:9.1f} -> {last['rss'] / MIB:7.1f}{cells['rss']:+8.2f}"
              f"{first['pss'] / MIB:9.1f} -> {last['pss'] / MIB:7.1f}{cells['pss']:+8.2f}"
              f"{first['uss'] / MIB:9.1f} -> {last['uss'] / MIB:7.1f}{cells['uss']:+8.2f}"
              f"{first['fds']:5d} -> {last['fds']:4d}{cells['fds']:+8.2f}"
              f"{first['threads']:5d} -> {last['threads']:4d}"
              f"{first['processes']:3d} -> {last['processes']:2d}")
    for role in ("ui", "network", "other"):
        row(role, after, role)
    for index in range(len(lives) - 1):
        begin = max(warmup, lives[index] + (warmup if index else 0))
        points = [s for s in samples if begin <= s["t"] < lives[index + 1] and s["roles"]["web"]["processes"]]
        row(f"web, life {index + 1}", points, "web")
    print_windows(samples, kills, options.window * 60.0, warmup)
    if after:
        print()
        print("Helpers at the first and the last sample after the warm-up (name: RSS MiB, fds):")
        for when, sample in (("first", after[0]), ("last", after[-1])):
            print(f"  {when:5} " + ", ".join(f"{h['name']} {h['pid']}: {h.get('rss', 0) / MIB:.1f}, "
                                             f"{h.get('fds', 0)}" for h in sample["helpers"]))
    benchlib.write_json(options.json, {"carrier": options.carrier, "minutes": ended / 60,
                                       "cycles": day.cycles, "calls": day.calls_made(),
                                       "lost": lost, "failed": day.failed, "kills": kills,
                                       "presses": presses, "menu_clicks": day.menu_clicks,
                                       "native_events": day.native_events, "stalls": stalls,
                                       "exit_status": status, "left": left, "slopes": slopes,
                                       "samples": samples})
    return 0 if status == 0 and not left and not lost else 1


if __name__ == "__main__":
    sys.exit(main())
