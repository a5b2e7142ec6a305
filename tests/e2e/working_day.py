"""A hosted application's working day, compressed: the page and its monitor.

The page, served from the app's origin, repeats a cycle for as long as it is
loaded:
  - it listens to an event (`plugin:event|listen`, target Any);
  - it builds a 20-item menu bar, each item on its own channel, and sets it
    (closing the menu it replaces);
  - it runs rounds of work until the cycle's time is up. A round is 32 times
    (`plugin:app|version`, `plugin:path|join`, `plugin:window|inner_size`,
    `plugin:event|emit` of that event with a ~200-character payload) and an
    image (`plugin:image|new` 64x64, `plugin:image|rgba`,
    `plugin:resources|close`), all awaited together, then a 20 ms pause;
  - it unlistens, closes the rids it still holds (the program keeps what a
    page was handed until it is closed), then reloads or navigates to a new
    address of the same origin, at random.
Events are delivered to the page while the round's calls are in flight.

Options add what the rest of a working day brings:
  - ``every_group``: each round also calls the other granted commands of
    every group (app, window, webview, path, image, menu items, event
    emit_to), each answer checked for its kind;
  - ``window_events``: the page listens to "bridge://resize" and maximizes
    its window at the start of each cycle and restores it at the end
    (`plugin:window|internal_toggle_maximize`): events from the native side,
    counted as they arrive;
  - ``menu_accelerator``: the first item of the menu bar gets this
    accelerator; each press of it (by the driver) is a message on the item's
    channel, counted as it arrives.

Every call is tracked. Once a second the page beats: it reports what it has
made and settled so far, and names each call that has waited longer than a
few seconds, with the bridge's own count of the document's unsettled calls.
At the end of each cycle it reports the cycle's figures, then moves on.

Shared by the stress test (tests/e2e/test_call_stress.py) and the working-day
soak (bench/soak/). ``narrow_ids`` makes the page's random source give
32-bit numbers from a small range only: two calls then draw the same callback
id within seconds, where a real page takes millions of calls to.
"""

from __future__ import annotations

import json
import threading
import time
from dataclasses import dataclass, field
from typing import Optional

from harness import PageServer, html_page

WORKLOAD_JS = r"""
const I = window.__BRIDGE_INTERNALS__;
const settings = __SETTINGS__;
if (settings.narrowIds) {
  // Values from a small range only, from the same source.
  const draw = crypto.getRandomValues.bind(crypto);
  crypto.getRandomValues = (array) => {
    draw(array);
    if (array instanceof Uint32Array) for (let i = 0; i < array.length; i++) array[i] %= settings.narrowIds;
    return array;
  };
}
const doc = Math.random().toString(36).slice(2);
const pending = new Map();  // call number -> [command, time made]
const stats = { made: 0, settled: 0, failed: 0, emitted: 0, delivered: 0, rounds: 0, firstFailure: null,
                nativeEvents: 0, menuClicks: 0 };
let made = 0;

function fail(cmd, why) {
  stats.failed += 1;
  if (stats.firstFailure === null) stats.firstFailure = cmd + ': ' + why;
}

// `check`, when given, says whether the answer is of the expected kind.
function call(cmd, args, check) {
  const number = ++made;
  stats.made += 1;
  pending.set(number, [cmd, performance.now()]);
  const settled = () => { pending.delete(number); stats.settled += 1; };
  return I.invoke(cmd, args).then(
    (value) => {
      settled();
      if (check && !check(value)) fail(cmd, 'unexpected answer ' + JSON.stringify(value));
      return value;
    },
    (error) => {
      settled();
      fail(cmd, String(error));
      return undefined;
    });
}

function overdue(after) {
  const now = performance.now();
  const late = [];
  for (const [number, [cmd, at]] of pending) {
    if (now - at > after) late.push({ number, cmd, waited: Math.round(now - at) });
  }
  return late.slice(0, 10);
}

function snapshot(kind) {
  return { kind, doc, ...stats, pending: pending.size, unsettledCalls: I.unsettledCalls,
           overdue: overdue(settings.overdueMs) };
}

setInterval(() => report(snapshot('beat')), settings.beatMs);

function channel(then) {
  return '__CHANNEL__:' + I.transformCallback(then, false);
}

const payload = 'x'.repeat(200);
const pixels = new Uint8Array(64 * 64 * 4).map((_, i) => i & 255);

async function image() {
  const rid = await call('plugin:image|new', { rgba: pixels, width: 64, height: 64 });
  if (rid === undefined) return;
  await call('plugin:image|rgba', { rid });
  if (settings.everyGroup)
    await call('plugin:image|size', { rid }, (size) => size && size.width === 64 && size.height === 64);
  await call('plugin:resources|close', { rid });
}

// The rest of the granted commands, one call each, with the kind of answer each gives.
const isText = (value) => typeof value === 'string';
const isNumber = (value) => typeof value === 'number';
const isBool = (value) => typeof value === 'boolean';
const isObject = (value) => value !== null && typeof value === 'object';
const GROUP_CALLS = [
  ['plugin:app|name', undefined, isText],
  ['plugin:app|identifier', undefined, isText],
  ['plugin:app|bundle_type', undefined, isText],
  ['plugin:app|supports_multiple_windows', undefined, isBool],
  ['plugin:window|title', undefined, isText],
  ['plugin:window|scale_factor', undefined, isNumber],
  ['plugin:window|inner_position', undefined, isObject],
  ['plugin:window|outer_position', undefined, isObject],
  ['plugin:window|outer_size', undefined, isObject],
  ['plugin:window|is_maximized', undefined, isBool],
  ['plugin:window|is_focused', undefined, isBool],
  ['plugin:window|is_visible', undefined, isBool],
  ['plugin:window|theme', undefined, isText],
  ['plugin:window|current_monitor', undefined, isObject],
  ['plugin:window|primary_monitor', undefined, isObject],
  ['plugin:window|available_monitors', undefined, Array.isArray],
  ['plugin:window|cursor_position', undefined, isObject],
  ['plugin:window|get_all_windows', undefined, Array.isArray],
  ['plugin:webview|get_all_webviews', undefined, Array.isArray],
  ['plugin:webview|webview_position', undefined, isObject],
  ['plugin:webview|webview_size', undefined, isObject],
  ['plugin:path|resolve_directory', { directory: 4, path: 'work/file.txt' }, isText],
  ['plugin:path|normalize', { path: '/work/./a/../b' }, (value) => value === '/work/b'],
  ['plugin:path|dirname', { path: '/work/b/file.txt' }, (value) => value === '/work/b'],
  ['plugin:path|basename', { path: '/work/b/file.txt' }, (value) => value === 'file.txt'],
  ['plugin:path|extname', { path: '/work/b/file.txt' }, (value) => value === 'txt'],
  ['plugin:path|is_absolute', { path: '/work' }, (value) => value === true],
  ['plugin:path|resolve', { paths: ['/work', 'b'] }, (value) => value === '/work/b'],
];

function everyGroupCalls(event, i) {
  const work = GROUP_CALLS.map(([cmd, args, check]) => call(cmd, args, check));
  work.push(call('plugin:event|emit_to', { event, target: { kind: 'Window', label: 'main' },
                                            payload: { i, text: payload } }));
  stats.emitted += 1;
  if (menuItem !== null && i % 4 === 0) {
    const rid = menuItem;
    work.push(call('plugin:menu|text', { rid, kind: 'MenuItem' }, isText)
      .then(() => call('plugin:menu|set_text', { rid, kind: 'MenuItem', text: 'Item 0 / ' + i }))
      .then(() => call('plugin:menu|is_enabled', { rid, kind: 'MenuItem' }, isBool))
      .then(() => call('plugin:menu|set_enabled', { rid, kind: 'MenuItem', enabled: true })));
  }
  return work;
}

let menuItem = null;  // the rid of the menu bar's first item, for the item commands
let menuRid = null;   // the rid of this document's menu bar

// Every rid the page is handed is closed once it is done with it, as the
// typed client's resources are: the program keeps what a page was given
// until it is closed (the menu bar on the screen stays, closed or not).
function closeRid(rid) {
  return call('plugin:resources|close', { rid }, (value) => value === null);
}

async function menuBar() {
  const items = [];
  for (let i = 0; i < 20; i++) {
    const item = { text: 'Item ' + i, id: 'item' + i, handler: channel(() => {}) };
    if (i === 0 && settings.menuAccelerator) {
      item.accelerator = settings.menuAccelerator;
      item.handler = channel((message) => { if (!message.end) stats.menuClicks += 1; });
    }
    items.push(item);
  }
  const made = await call('plugin:menu|new', { kind: 'Menu', handler: channel(() => {}), options: { items: [
    { text: 'Work', id: 'work', items },
  ] } });
  if (!made) return;
  menuRid = made[0];
  const replaced = await call('plugin:menu|set_as_app_menu', { rid: made[0] });
  if (replaced) await closeRid(replaced[0]);
  if (settings.everyGroup) {
    const work = await call('plugin:menu|get', { rid: made[0], kind: 'Menu', id: 'work' });
    const found = work && await call('plugin:menu|items', { rid: work[0], kind: 'Submenu' }, Array.isArray);
    if (work) await closeRid(work[0]);
    if (found && found.length) {
      menuItem = found[0][0];
      await Promise.all(found.slice(1).map(([rid]) => closeRid(rid)));
    }
  }
}

const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function cycle() {
  const started = performance.now();
  const event = 'work-' + doc;
  const handler = I.transformCallback(() => { stats.delivered += 1; }, false);
  const listener = await call('plugin:event|listen', { event, target: { kind: 'Any' }, handler });
  let resizes = null;
  if (settings.windowEvents) {
    const counted = I.transformCallback(() => { stats.nativeEvents += 1; }, false);
    resizes = await call('plugin:event|listen', { event: 'bridge://resize', target: { kind: 'Any' },
                                                  handler: counted });
    await call('plugin:window|internal_toggle_maximize');
  }
  await menuBar();
  let round = 0;
  while (performance.now() - started < settings.cycleMs) {
    const work = [image()];
    for (let i = 0; i < 32; i++) {
      work.push(call('plugin:app|version'));
      work.push(call('plugin:path|join', { paths: ['work', String(i), 'file.txt'] }));
      work.push(call('plugin:window|inner_size'));
      work.push(call('plugin:event|emit', { event, payload: { i, text: payload } }));
      stats.emitted += 1;
    }
    if (settings.everyGroup) work.push(...everyGroupCalls(event, round));
    await Promise.all(work);
    stats.rounds += 1;
    round += 1;
    await pause(20);
  }
  if (settings.windowEvents) await call('plugin:window|internal_toggle_maximize');
  // Events are delivered by script after their emit has been answered: the
  // last ones get a moment to arrive.
  const waitedFrom = performance.now();
  while (stats.delivered < stats.emitted && performance.now() - waitedFrom < 2000) await pause(10);
  await call('plugin:event|unlisten', { event, eventId: listener });
  if (resizes != null)  // null or undefined: not listening
    await call('plugin:event|unlisten', { event: 'bridge://resize', eventId: resizes });
  if (menuItem !== null) await closeRid(menuItem);
  if (menuRid !== null) await closeRid(menuRid);
  await report({ ...snapshot('cycle'), ms: Math.round(performance.now() - started) });
  if (Math.random() < 0.5) location.reload();
  else location.href = '/?n=' + Math.random().toString(36).slice(2);
}

addEventListener('load', () => { cycle(); });
"""


def working_day_page(cycle_seconds: float = 1.0, narrow_ids: int = 0, beat_seconds: float = 1.0,
                     overdue_seconds: float = 3.0, every_group: bool = False,
                     window_events: bool = False, menu_accelerator: Optional[str] = None) -> str:
    settings = {"cycleMs": int(cycle_seconds * 1000), "narrowIds": narrow_ids,
                "beatMs": int(beat_seconds * 1000), "overdueMs": int(overdue_seconds * 1000),
                "everyGroup": every_group, "windowEvents": window_events,
                "menuAccelerator": menu_accelerator}
    return html_page(title="Working day", script=WORKLOAD_JS.replace("__SETTINGS__", json.dumps(settings)))


@dataclass
class WorkingDay:
    """What the page reported so far: completed cycles, and the calls that
    waited longest (a call never settles: it shows here, beat after beat)."""

    cycles: int = 0
    calls: int = 0          # made in completed cycles
    failed: int = 0
    emitted: int = 0
    delivered: int = 0
    native_events: int = 0  # "bridge://resize" deliveries (window_events)
    menu_clicks: int = 0    # channel messages of the accelerator's item (menu_accelerator)
    first_failure: Optional[str] = None
    # The bridge's count of the document's unsettled calls when a cycle had
    # awaited all of its own: the most seen (zero when every call settled).
    unsettled_at_cycle_end: int = 0
    last_cycle_at: float = field(default_factory=time.monotonic)
    # Calls of a document that waited longer than the page's limit: by
    # document and call number, the longest wait seen.
    overdue: dict = field(default_factory=dict)
    # Calls made in documents that have not completed a cycle yet.
    in_progress: dict = field(default_factory=dict)

    def take(self, data: dict) -> None:
        kind = data.get("kind")
        if kind not in ("beat", "cycle"):
            return
        doc = data.get("doc")
        for late in data.get("overdue") or []:
            key = (doc, late["number"])
            self.overdue[key] = {"cmd": late["cmd"], "waited_ms": late["waited"],
                                 "unsettledCalls": data.get("unsettledCalls")}
        if kind == "beat":
            self.in_progress[doc] = data.get("made", 0)
            return
        self.in_progress.pop(doc, None)
        self.cycles += 1
        self.calls += data.get("made", 0)
        self.failed += data.get("failed", 0)
        self.emitted += data.get("emitted", 0)
        self.unsettled_at_cycle_end = max(self.unsettled_at_cycle_end, data.get("unsettledCalls") or 0)
        self.delivered += data.get("delivered", 0)
        self.native_events += data.get("nativeEvents", 0)
        self.menu_clicks += data.get("menuClicks", 0)
        if self.first_failure is None and data.get("firstFailure"):
            self.first_failure = data["firstFailure"]
        self.last_cycle_at = time.monotonic()
        # A call that settled before its document ended was late, not lost.
        for key in [k for k in self.overdue if k[0] == doc]:
            del self.overdue[key]

    def lost(self, after_seconds: float) -> list[dict]:
        """Calls still unsettled after ``after_seconds``: their document never
        completed its cycle."""
        return [dict(doc=doc, number=number, **late) for (doc, number), late in self.overdue.items()
                if late["waited_ms"] >= after_seconds * 1000]

    def calls_made(self) -> int:
        return self.calls + sum(self.in_progress.values())


class WorkingDayMonitor:
    """Reads the page's reports from ``server`` in the background."""

    def __init__(self, server: PageServer):
        self.server = server
        self.day = WorkingDay()
        self._lock = threading.Lock()
        self._stop = threading.Event()
        self._thread = threading.Thread(target=self._run, name="working-day", daemon=True)

    def __enter__(self) -> "WorkingDayMonitor":
        self._thread.start()
        return self

    def __exit__(self, *exc) -> None:
        self._stop.set()
        self._thread.join(5)

    def _run(self) -> None:
        is_ours = lambda data: data.get("kind") in ("beat", "cycle")  # noqa: E731
        while not self._stop.is_set():
            try:
                data = self.server.wait_report(is_ours, timeout=0.5)
            except TimeoutError:
                continue
            with self._lock:
                self.day.take(data)

    def snapshot(self) -> WorkingDay:
        with self._lock:
            day = WorkingDay(**{k: (dict(v) if isinstance(v, dict) else v)
                                for k, v in self.day.__dict__.items()})
        return day
