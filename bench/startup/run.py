#!/usr/bin/env python3
"""Start-up benchmark: orvelin against a bare GTK 3 + WebKitGTK 4.1 program.

For each program and run, under a private Xvfb (with openbox) and with a fresh
home directory:
  - load time: from just before exec to the moment the loopback server receives
    the page's report, posted from its load event (server-side timestamp);
  - peak resident memory (VmHWM) of each process of the program's tree, sampled
    just before the window is closed, summed per role: the UI process,
    WebKitWebProcess, WebKitNetworkProcess and any other helper (e.g. bwrap).
Prints the medians per program and the ratios orvelin / bare.

orvelin loads its compiled-in URL, so it must have been built with
-DORVELIN_APP_URL=http://127.0.0.1:<port>/ (default port 47801); the bare
program is given the same URL on its command line.

    python3 bench/startup/run.py --build build-e2e [--runs 10]
"""

import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1]))
import benchlib  # noqa: E402
from benchlib import ROLES, median  # noqa: E402
from harness import App, Display, PageServer, html_page, is_load  # noqa: E402

PAGE = html_page(title="Start-up benchmark", body="""
<main style="font: 16px system-ui, sans-serif; max-width: 40em; margin: 3em auto">
  <h1>Start-up benchmark</h1>
  <p>A small page: the time measured ends when its load event has posted a report.</p>
</main>""")


def measure(display: Display, server: PageServer, binary: str, args: list, window_name: str,
            settle: float, timeout: float) -> dict:
    with App(display, binary=binary, args=args, window_name=window_name) as app:
        report = server.wait_report_entry(is_load, timeout=timeout)
        load_ms = (report.time - app.start_time) * 1000.0
        window = app.wait_window(timeout)
        time.sleep(settle)
        rss = app.peak_rss()
        processes = len(app.process_tree())
        app.close(window)
        status = app.wait_exit(timeout)
    if status != 0:
        raise RuntimeError(f"{binary} exited with status {status}")
    return {"load_ms": load_ms, "rss_kib": rss, "processes": processes}


def summarise(runs: list) -> dict:
    summary = {"load_ms": median([r["load_ms"] for r in runs]),
               "load_ms_min": min(r["load_ms"] for r in runs),
               "load_ms_max": max(r["load_ms"] for r in runs)}
    for role in ROLES:
        summary[role] = median([r["rss_kib"][role] for r in runs]) / 1024.0
    summary["total"] = median([sum(r["rss_kib"].values()) for r in runs]) / 1024.0
    summary["processes"] = median([r["processes"] for r in runs])
    return summary


def add_options(parser) -> None:
    parser.add_argument("--runs", type=int, default=10, help="measured runs per program")
    parser.add_argument("--warmup", type=int, default=1, help="unmeasured runs per program first")
    parser.add_argument("--settle", type=float, default=1.0,
                        help="seconds between the load and the memory sample")
    parser.add_argument("--only", choices=["orvelin", "bare"], help="measure one program only")


def main() -> int:
    options = benchlib.parse_options(
        __doc__, add_options, build="build-e2e", build_help="build tree holding both programs",
        port=47801, timeout=60.0, programs={"--bare": "the bare program (default: from --build)"})

    url = f"http://127.0.0.1:{options.port}/"
    binaries = benchlib.find_programs(options, {"orvelin": benchlib.ORVELIN,
                                                "bare": "bench/startup/orvelin_bench_bare"})
    programs = {"orvelin": (binaries["orvelin"], [], "Orvelin"),
                "bare": (binaries["bare"], [url], "bare")}
    if options.only:
        programs = {options.only: programs[options.only]}
    if not benchlib.check_programs({name: binary for name, (binary, _, _) in programs.items()}):
        return 2

    results = {name: [] for name in programs}
    benchlib.print_load("before")
    with benchlib.session(options.port) as (display, server):
        server.set_page("/", PAGE)
        order = list(programs)
        for index in range(options.warmup + options.runs):
            measured = index >= options.warmup
            # Alternate the order so that neither program always runs on a warmer machine.
            for name in (order if index % 2 == 0 else order[::-1]):
                binary, args, window_name = programs[name]
                result = measure(display, server, binary, args, window_name, options.settle,
                                 options.timeout)
                label = f"run {index - options.warmup + 1}" if measured else "warm-up"
                print(f"{name:8} {label:8} load {result['load_ms']:7.1f} ms   peak RSS "
                      + "  ".join(f"{role} {result['rss_kib'][role] / 1024:6.1f}" for role in ROLES)
                      + f"  total {sum(result['rss_kib'].values()) / 1024:6.1f} MiB", flush=True)
                if measured:
                    results[name].append(result)

    summaries = {name: summarise(runs) for name, runs in results.items()}
    benchlib.print_load("after")
    print()
    print(f"Medians over {options.runs} runs (peak RSS in MiB, VmHWM summed per role):")
    header = (f"{'program':10}{'load ms':>10}{'min':>8}{'max':>8}"
              + "".join(f"{role:>9}" for role in ROLES) + f"{'total':>9}{'procs':>7}")
    print(header)
    for name, s in summaries.items():
        print(f"{name:10}{s['load_ms']:10.1f}{s['load_ms_min']:8.1f}{s['load_ms_max']:8.1f}"
              + "".join(f"{s[role]:9.1f}" for role in ROLES) + f"{s['total']:9.1f}{s['processes']:7.0f}")
    if len(summaries) == 2:
        o, b = summaries["orvelin"], summaries["bare"]

        def ratio(key):
            return f"{o[key] / b[key]:9.2f}" if b[key] else f"{'-':>9}"
        print(f"{'ratio o/b':10}{ratio('load_ms')}{'':16}" + "".join(ratio(role) for role in ROLES)
              + ratio("total"))
    benchlib.write_json(options.json, {"runs": results, "medians": summaries})
    return 0


if __name__ == "__main__":
    sys.exit(main())
