#!/usr/bin/env python3
"""Events benchmark: how fast events reach a page listener in the real program.

Under a private Xvfb (with openbox), with the page served from loopback:
  - page emit through the bridge ("plugin:event|emit" of a small payload to a
    listener of the same page): one at a time (each emit waits for its
    delivery before the next goes) and with 64 emits in flight; figures are
    deliveries per second at the page listener;
  - native emit of window events: a storm of resize requests a few
    milliseconds apart from one xdotool process; every "bridge://resize" the
    listener receives counts (the toolkit lays the window out at most once a
    frame and merges the rest, so deliveries are fewer than requests);
  - latency from a window resize to the page handler: the handler's
    wall-clock time (1 ms resolution in this engine) minus the time just
    before xdotool was started, and minus the time xdotool had exited (the
    request leaves in between); median and 95th percentile.

orvelin loads its compiled-in URL, so it must have been built with
-DORVELIN_APP_URL=http://127.0.0.1:<port>/ and run with --port <port>.

    python3 bench/events/run.py --build build-e2e [--port 47801] [--samples 40]
"""

import subprocess
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1]))
import benchlib  # noqa: E402
from benchlib import median, percentile  # noqa: E402
from harness import App, PageServer, html_page, is_load, run_tool  # noqa: E402

# The page's half of the benchmark: at load it runs the page-emit
# measurements (EMITS emits each) and reports them; every resize delivery is
# reported with the handler's wall-clock time.
PAGE_JS = r"""
const I = window.__BRIDGE_INTERNALS__;
let waiting = null;
let delivered = 0;
function onBench(e) {
  delivered++;
  if (waiting && delivered >= waiting.until) { const w = waiting; waiting = null; w.resolve(); }
}
function deliveriesReach(until) {
  return new Promise(resolve => {
    if (delivered >= until) resolve(); else waiting = { until, resolve };
  });
}
async function sequential(n) {
  const start = performance.now();
  for (let i = 0; i < n; i++) {
    const until = delivered + 1;
    I.invoke('plugin:event|emit', { event: 'bench', payload: { n: i, text: 'small' } });
    await deliveriesReach(until);
  }
  return performance.now() - start;
}
async function inFlight(n, width) {
  const until = delivered + n;
  const start = performance.now();
  let next = 0;
  async function lane() {
    while (next < n) {
      const i = next++;
      await I.invoke('plugin:event|emit', { event: 'bench', payload: { n: i, text: 'small' } });
    }
  }
  await Promise.all(Array.from({ length: width }, lane));
  await deliveriesReach(until);
  return performance.now() - start;
}
function onResize(e) {
  report({ resized: e.payload, at: performance.timeOrigin + performance.now() });
}
addEventListener('load', async () => {
  await I.invoke('plugin:event|listen', { event: 'bench', target: { kind: 'Any' },
                                          handler: I.transformCallback(onBench) });
  await I.invoke('plugin:event|listen', { event: 'bridge://resize',
                                          target: { kind: 'Window', label: 'main' },
                                          handler: I.transformCallback(onResize) });
  const n = EMITS;
  await sequential(200);  // warm-up
  // For scale: a bridge call with no event, one at a time.
  const callStart = performance.now();
  for (let i = 0; i < n; i++) await I.invoke('plugin:app|version');
  const plainCallMs = performance.now() - callStart;
  const sequentialMs = await sequential(n);
  await inFlight(500, 64);  // warm-up
  const inFlightMs = await inFlight(n, 64);
  report({ bench: { n, plainCallMs, sequentialMs, inFlightMs } });
});
"""


def drain(server: PageServer) -> None:
    """Drops every report queued so far."""
    while server.reports():
        server.wait_report(None, 1)


def add_options(parser) -> None:
    parser.add_argument("--events", type=int, default=2000, help="page emits per measurement")
    parser.add_argument("--storm", type=int, default=300, help="resize requests in the storm")
    parser.add_argument("--storm-gap", type=float, default=0.004,
                        help="seconds between the storm's requests")
    parser.add_argument("--samples", type=int, default=40, help="resize latency samples")


def main() -> int:
    options = benchlib.parse_options(
        __doc__, add_options, build="build-e2e", build_help="build tree holding the program",
        port=47801, timeout=120.0, json_help="also write the figures here")
    binary = benchlib.find_programs(options, {"orvelin": benchlib.ORVELIN})["orvelin"]
    if not benchlib.check_programs({"orvelin": binary}, named=False):
        return 2

    figures = {}
    benchlib.print_load("before")
    with benchlib.session(options.port) as (display, server):
        server.set_page("/", html_page(title="Events benchmark",
                                       script=PAGE_JS.replace("EMITS", str(options.events))))
        with App(display, binary=binary) as app:
            server.wait_report(is_load, options.timeout)
            window = app.wait_window(options.timeout)
            env = display.env()

            bench = server.wait_report("bench", options.timeout)["bench"]
            n = bench["n"]
            figures["page_emit_sequential_per_s"] = n / (bench["sequentialMs"] / 1000.0)
            figures["page_emit_in_flight_per_s"] = n / (bench["inFlightMs"] / 1000.0)
            print(f"page emit, one at a time:   {figures['page_emit_sequential_per_s']:9.0f} "
                  f"deliveries/s ({bench['sequentialMs'] / n * 1000:.0f} us per emit and delivery)")
            figures["plain_call_per_s"] = n / (bench["plainCallMs"] / 1000.0)
            print(f"(for scale) plain call:     {figures['plain_call_per_s']:9.0f} calls/s "
                  f"(plugin:app|version, one at a time)")
            print(f"page emit, 64 in flight:    {figures['page_emit_in_flight_per_s']:9.0f} deliveries/s",
                  flush=True)

            # The window at a known size first, so every request below is a change.
            run_tool(["xdotool", "windowsize", str(window), "1100", "800"], env=env, check=True)
            app.wait_geometry_settled(window, 5.0)
            drain(server)

            # Latency: one resize at a time, alternating between two sizes.
            from_start, from_exit = [], []
            sizes = [(1000, 760), (1100, 800)]
            for sample in range(options.samples + 2):
                width, height = sizes[sample % 2]
                started = time.time() * 1000.0
                run_tool(["xdotool", "windowsize", str(window), str(width), str(height)], env=env,
                         check=True)
                exited = time.time() * 1000.0
                report = server.wait_report(lambda d: "resized" in d and d["resized"]["width"] == width,
                                            options.timeout)
                # Let trailing deliveries of this resize pass before the next.
                time.sleep(0.3)
                drain(server)
                if sample >= 2:  # the first two warm up
                    from_start.append(report["at"] - started)
                    from_exit.append(report["at"] - exited)
            figures["resize_latency_ms"] = {
                "from_xdotool_start": {"median": median(from_start),
                                       "p95": percentile(from_start, 0.95)},
                "from_xdotool_exit": {"median": median(from_exit),
                                      "p95": percentile(from_exit, 0.95)},
            }
            print(f"resize -> page handler:     median {median(from_start):6.1f} ms, "
                  f"p95 {percentile(from_start, 0.95):6.1f} ms (from xdotool start); "
                  f"median {median(from_exit):6.1f} ms, "
                  f"p95 {percentile(from_exit, 0.95):6.1f} ms (from its exit); "
                  f"{options.samples} samples", flush=True)

            # Storm: every request from one xdotool process, a few
            # milliseconds apart (sent all at once, the desktop merges them
            # into a single resize), each size differing from the last.
            commands = []
            for i in range(options.storm):
                width, height = (1000 + (i % 50) * 2, 700 + (i % 50) * 2)
                commands += ["windowsize", str(window), str(width), str(height),
                             "sleep", str(options.storm_gap)]
            figures["storm"] = storm(server, display, commands, options)
            s = figures["storm"]
            print(f"native emit, resize storm:  {s['per_s']:9.0f} deliveries/s "
                  f"({s['delivered']} deliveries for {options.storm} requests, {s['seconds']:.2f} s "
                  f"from first to last; the window is redrawn at most once a frame)")

            app.close(window)
            status = app.wait_exit(options.timeout)
    benchlib.print_load("after")
    if status != 0:
        print(f"the program ended with status {status}", file=sys.stderr)
        return 1
    benchlib.write_json(options.json, figures)
    return 0


def storm(server, display, commands, options) -> dict:
    """Sends every resize in ``commands`` from one xdotool process and counts
    the deliveries: each one is reported with its handler time, and the
    count runs from the first delivery to the last."""
    env = display.env()
    drain(server)
    subprocess.run(["xdotool", *commands], env=env, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, timeout=options.timeout, check=True)
    # Deliveries trickle in; the storm is over when none came for a second
    # (the first may take longer on a loaded machine).
    times = [server.wait_report("resized", options.timeout)["at"]]
    quiet_since = time.monotonic()
    while time.monotonic() - quiet_since < 1.0:
        try:
            report = server.wait_report("resized", 0.2)
        except TimeoutError:
            continue
        times.append(report["at"])
        quiet_since = time.monotonic()
    seconds = (max(times) - min(times)) / 1000.0 if len(times) > 1 else float("nan")
    return {"delivered": len(times), "seconds": seconds,
            "per_s": (len(times) - 1) / seconds if len(times) > 1 and seconds > 0 else float("nan")}


if __name__ == "__main__":
    sys.exit(main())
