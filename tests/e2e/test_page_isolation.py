"""Every call speaks for the document that made it, in the real engine.

The launch's invoke key lives in the bridge's own script world, out of the
page's reach: whatever built-in a page replaces before it calls, the
replacement never sees the key, nor a text that holds it. No frame reaches
the message handler: a frame of another site that holds the right key is
still not answered as the app, and nothing it asks for happens. A frame of the
app's own origin has no bridge of its own and calls through its parent, as
any script of that origin can. A foreign page that calls while it navigates
to the app is refused every time.

The key is never shown to a page; these tests read it from the program's
memory, as a page that had learned it some other way would hold it."""

import json
import os
import re
import unittest

from harness import APP_URL, OTHER_PORT, App, AppTestCase, PageServer, html_page, scheme_first_binary

BLOCKING_CSP = "default-src 'self' 'unsafe-inline'"
KEY_IN_SCRIPT = re.compile(rb'const invokeKey = "([^"\\]{20})"')


def launch_key(pid: int) -> str:
    """The invoke key of a running program, read from its memory (the text of
    the script that holds it)."""
    with open(f"/proc/{pid}/maps") as maps:
        regions = []
        for line in maps:
            fields = line.split()
            start, end = (int(part, 16) for part in fields[0].split("-"))
            anonymous = len(fields) < 6 or fields[5] == "[heap]"
            if fields[1].startswith("rw") and anonymous:
                regions.append((start, end))
    fd = os.open(f"/proc/{pid}/mem", os.O_RDONLY)
    try:
        chunk = 1 << 22
        for start, end in regions:
            at = start
            while at < end:
                try:
                    data = os.pread(fd, min(chunk + 64, end - at), at)
                except OSError:
                    break
                found = KEY_IN_SCRIPT.search(data)
                if found:
                    return found.group(1).decode()
                at += chunk
    finally:
        os.close(fd)
    raise AssertionError("the invoke key is not in the program's memory")


# Built-ins a page may replace before it calls. Each replacement wraps the
# original (so calls still work) and records, as text, every argument and
# `this` it is handed; some of them are only reached by some carriers.
REPLACED = {
    "Array.prototype.push": "Array.prototype, 'push'",
    "Array.prototype.map": "Array.prototype, 'map'",
    "Array.prototype.join": "Array.prototype, 'join'",
    "Array.prototype.slice": "Array.prototype, 'slice'",
    "Array.prototype.splice": "Array.prototype, 'splice'",
    "Array.from": "Array, 'from'",
    "String.prototype.slice": "String.prototype, 'slice'",
    "String.prototype.concat": "String.prototype, 'concat'",
    "String.prototype.indexOf": "String.prototype, 'indexOf'",
    "String.prototype.charCodeAt": "String.prototype, 'charCodeAt'",
    "String.prototype.split": "String.prototype, 'split'",
    "JSON.stringify": "JSON, 'stringify'",
    "JSON.parse": "JSON, 'parse'",
    "Function.prototype.bind": "Function.prototype, 'bind'",
    "Function.prototype.call": "Function.prototype, 'call'",
    "Function.prototype.apply": "Function.prototype, 'apply'",
    "Reflect.apply": "Reflect, 'apply'",
    "Promise.prototype.then": "Promise.prototype, 'then'",
    "Promise.resolve": "Promise, 'resolve'",
    "TextEncoder.prototype.encode": "TextEncoder.prototype, 'encode'",
    "TextDecoder.prototype.decode": "TextDecoder.prototype, 'decode'",
    "Object.fromEntries": "Object, 'fromEntries'",
    "Map.prototype.set": "Map.prototype, 'set'",
    "window.fetch": "window, 'fetch'",
    "Headers.prototype.set": "Headers.prototype, 'set'",
    "EventTarget.prototype.dispatchEvent": "EventTarget.prototype, 'dispatchEvent'",
    "EventTarget.prototype.addEventListener": "EventTarget.prototype, 'addEventListener'",
    "CharacterData.prototype.data": "CharacterData.prototype, 'data'",
    "CustomEvent.prototype.detail": "CustomEvent.prototype, 'detail'",
    "window.webkit": "window, 'webkit'",
    "console.warn": "console, 'warn'",
}

BUILTINS_JS = r"""
'use strict';
const I = window.__BRIDGE_INTERNALS__;
// Taken before anything is replaced, and called directly.
const apply = Reflect.apply, construct = Reflect.construct, describe = Object.getOwnPropertyDescriptor;
const define = Object.defineProperty, getPrototype = Object.getPrototypeOf;
const CASES = %(cases)s;
let seen = [];
let recording = false;
function note(value) {
  if (!recording) return;
  recording = false;  // what note itself uses is not recorded
  try {
    if (typeof value === 'string') seen.push(value);
    else if (Array.isArray(value)) seen.push(value.map(item => typeof item === 'string' ? item : '').join('|'));
    else if (value && typeof value === 'object') {
      for (const name of ['detail', 'data', 'message', 'text', 'body']) {
        try { if (typeof value[name] === 'string') seen.push(value[name]); } catch (e) {}
      }
    }
  } finally { recording = true; }
}
// Replaces a method, getter or setter by a recording wrapper; returns how to put it back.
function replace(target, name) {
  // Where it is defined: the object itself or one of its prototypes.
  let owner = target, original;
  while (owner && !(original = describe(owner, name))) owner = getPrototype(owner);
  if (!original) {
    // Made by the engine on demand (window.webkit): shadowed by an own getter.
    const value = target[name];
    define(target, name, { get() { note('read'); return value; }, configurable: true });
    return () => { delete target[name]; };
  }
  const wrapped = { ...original };
  const wrap = (fn) => function (...args) {
    note(this); args.forEach(note);
    const result = new.target ? construct(fn, args, new.target) : apply(fn, this, args);
    note(result);
    return result;
  };
  if (typeof original.value === 'function') wrapped.value = wrap(original.value);
  else if (original.get || original.set) {
    if (original.get) wrapped.get = wrap(original.get);
    if (original.set) wrapped.set = wrap(original.set);
  } else {
    // A plain value (window.webkit): read through a recording getter.
    const value = original.value;
    delete wrapped.value; delete wrapped.writable;
    wrapped.get = function () { note('read'); return value; };
  }
  define(owner, name, wrapped);
  return () => define(owner, name, original);
}
const COMMANDS = [['plugin:app|version', {}, '0.34.24'], ['plugin:app|name', {}, 'Orvelin'],
                  ['plugin:path|join', { paths: ['a', 'b'] }, 'a/b']];
function outcome(cmd, payload) {
  return Promise.race([
    I.invoke(cmd, payload).then(value => ({ ok: value }), error => ({ err: String(error) })),
    new Promise(resolve => setTimeout(() => resolve('pending'), 5000)),
  ]);
}
addEventListener('load', async () => {
  const results = {};
  for (const [label, [targetName, name]] of Object.entries(CASES)) {
    // No eval: a page policy may forbid it.
    const target = targetName === 'window' ? window
      : targetName.split('.').reduce((object, name) => object[name], window);
    seen = [];
    let restore;
    try { restore = replace(target, name); }
    catch (e) { results[label] = { notReplaced: String(e) }; continue; }
    recording = true;
    let together, single = [];
    try {
      together = await Promise.all(COMMANDS.map(([cmd, payload]) => outcome(cmd, payload)));
      for (const [cmd, payload] of COMMANDS) single.push(await outcome(cmd, payload));
    } finally {
      recording = false;
      restore();
    }
    results[label] = { together, single, seen };
  }
  // Only now, every replacement gone, does the page learn the key (from the
  // test), to look for it in what its replacements saw.
  let key = null;
  for (let i = 0; i < 600 && key === null; i++) {
    const response = await fetch('/key');
    if (response.ok) key = await response.text();
    else await new Promise(resolve => setTimeout(resolve, 100));
  }
  const report_ = {};
  for (const [label, { together, single, seen, notReplaced }] of Object.entries(results)) {
    if (notReplaced) { report_[label] = { notReplaced }; continue; }
    report_[label] = { together, single, seen: seen.length,
                       sawKey: seen.some(text => text.includes(key)) };
  }
  report({ builtins: report_, keyLength: key && key.length });
});
"""
EXPECTED = [{"ok": "0.34.24"}, {"ok": "Orvelin"}, {"ok": "a/b"}]


class ReplacedBuiltinsTest(AppTestCase):
    report_timeout = 120.0

    def check_carrier(self, carrier, binary=None, csp=None):
        cases = {label: [target.split(", ")[0], target.split(", ")[1].strip("'")]
                 for label, target in REPLACED.items()}
        self.server.set_page("/", html_page(script=BUILTINS_JS % {"cases": json.dumps(cases)}),
                             headers={"Content-Security-Policy": csp} if csp else None)
        with App(self.display, binary=binary) as app:
            app.wait_window(self.window_timeout)
            self.server.set_page("/key", launch_key(app.process.pid), "text/plain")
            report = self.wait_report("builtins", what="what the replaced built-ins saw")
        self.assertEqual(report["keyLength"], 20)
        seen_any = 0
        for label, result in report["builtins"].items():
            with self.subTest(carrier=carrier, replaced=label):
                self.assertNotIn("notReplaced", result)
                self.assertFalse(result["sawKey"], "the page's replacement saw the invoke key")
                self.assertEqual(result["together"], EXPECTED)
                self.assertEqual(result["single"], EXPECTED)
                seen_any += result["seen"] > 0
        # The replacements did see the calls' texts (without the key) where
        # the page's world uses them.
        self.assertGreaterEqual(seen_any, 3)

    def test_no_replaced_built_in_sees_the_key_on_the_default_carrier(self):
        self.check_carrier("reply")

    def test_no_replaced_built_in_sees_the_key_on_the_scheme_and_the_message_transport(self):
        self.check_carrier("scheme", binary=scheme_first_binary())
        self.check_carrier("message", binary=scheme_first_binary(), csp=BLOCKING_CSP)


# A frame of another site that holds the right key (from the test) tries
# every way a page has to post or send a call: the message handler, single
# and batch; window.ipc; the ipc scheme; the parent's window. The app page
# listens for the event the frame asks to emit, and checks that its own
# calls work, including one posted with the key by window.ipc.
FRAME_JS = r"""
const frameKey = %(key)s;
function callText(cmd, key) {
  return '\x01' + [key, encodeURIComponent(cmd), 1, 2, 'application/json', 0,
                   JSON.stringify({ event: 'from-frame', payload: location.origin })].join('\n');
}
function oldCallText(cmd, key) {
  return '\x01' + [encodeURIComponent(cmd), 1, 2, key, 'application/json', 0,
                   JSON.stringify({ event: 'from-frame', payload: location.origin })].join('\n');
}
function within(promise, ms) {
  return Promise.race([Promise.resolve(promise).then(v => 'settled: ' + String(v), e => 'rejected: ' + e),
                       new Promise(resolve => setTimeout(() => resolve('pending'), ms))]);
}
addEventListener('load', async () => {
  const r = { origin: location.origin, bridge: typeof window.__BRIDGE_INTERNALS__, ipc: typeof window.ipc,
              handler: typeof (window.webkit && window.webkit.messageHandlers &&
                               window.webkit.messageHandlers.ipc) };
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.ipc;
  if (handler) {
    r.single = await within(handler.postMessage(callText('plugin:event|emit', frameKey)), 2000);
    r.batch = await within(handler.postMessage([callText('plugin:event|emit', frameKey),
                                                callText('plugin:app|name', frameKey)]), 2000);
  }
  // The bridge's world offers its node only in the top frame.
  let offered = false;
  document.addEventListener('orvelin-bridge-offer', () => { offered = true; });
  document.dispatchEvent(new Event('orvelin-bridge-ask'));
  r.offered = offered;
  // The scheme names the frame's own origin: refused, key or not.
  const fetched = await fetch('ipc://localhost/plugin%%3Aevent%%7Cemit', { method: 'POST',
    body: JSON.stringify({ event: 'from-frame', payload: location.origin }),
    headers: { 'Content-Type': 'application/json', 'Bridge-Callback': '1', 'Bridge-Error': '2',
               'Bridge-Invoke-Key': frameKey } }).then(async response =>
      ({ bridge: response.headers.get('Bridge-Response'), body: await response.json() }),
      e => 'failed: ' + e);
  r.scheme = fetched;
  // The parent's window takes messages from anyone; the bridge reads none.
  for (const text of [callText('plugin:event|emit', frameKey), oldCallText('plugin:event|emit', frameKey)]) {
    parent.postMessage(text, '*');
    parent.postMessage([text, text], '*');
  }
  try { parent.document.dispatchEvent(new Event('orvelin-bridge-ask')); r.parentDocument = 'reached'; }
  catch (e) { r.parentDocument = e.name; }
  report({ frame: r });
});
"""

SAME_ORIGIN_FRAME_JS = r"""
addEventListener('load', async () => {
  const r = { bridge: typeof window.__BRIDGE_INTERNALS__, ipc: typeof window.ipc,
              handler: typeof (window.webkit && window.webkit.messageHandlers &&
                               window.webkit.messageHandlers.ipc) };
  // Its parent's document is its own origin's: calls made through it are
  // the parent's calls.
  r.throughParent = await parent.__BRIDGE_INTERNALS__.invoke('plugin:app|name')
    .then(v => ({ ok: v }), e => ({ err: String(e) }));
  report({ sameOrigin: r });
});
"""

TOP_JS = r"""
const I = window.__BRIDGE_INTERNALS__;
const delivered = [];
async function frameDone(name) {
  for (let i = 0; i < 600; i++) {
    if ((await fetch('/done/' + name)).ok) return;
    await new Promise(resolve => setTimeout(resolve, 100));
  }
}
addEventListener('load', async () => {
  const handler = I.transformCallback(event => delivered.push(event.payload));
  await I.invoke('plugin:event|listen', { event: 'from-frame', target: { kind: 'Any' }, handler });
  report({ listening: true });
  // The frame of another site comes in once the test has given it the key.
  await frameDone('add');
  document.body.insertAdjacentHTML('beforeend', '<iframe src="http://127.0.0.1:%(other)d/frame"></iframe>');
  await frameDone('frames');
  // The key the test read works from this page: a call message posted by
  // window.ipc with it is answered.
  const key = await (await fetch('/key')).text();
  const answered = await new Promise(resolve => {
    const ok = I.transformCallback(value => resolve({ ok: value }), true);
    const err = I.transformCallback(error => resolve({ err: error }), true);
    window.ipc.postMessage(JSON.stringify({ cmd: 'plugin:app|name', callback: ok, error: err, payload: {},
                                            __BRIDGE_INVOKE_KEY__: key }));
    setTimeout(() => resolve('pending'), 5000);
  });
  // Events still reach the listener: the page's own emit arrives.
  await I.invoke('plugin:event|emit', { event: 'from-frame', payload: 'the page itself' });
  await new Promise(resolve => setTimeout(resolve, 500));
  report({ top: { delivered, answered, title: await I.invoke('plugin:window|title') } });
});
"""


class FrameTest(AppTestCase):
    report_timeout = 60.0

    def check_frames(self, binary=None):
        other = self.enter(PageServer(OTHER_PORT))
        self.server.set_page("/", html_page(script=TOP_JS % {"other": OTHER_PORT}, body=(
            '<iframe id="same" src="/same-frame"></iframe>')))
        self.server.set_page("/same-frame", html_page(script=SAME_ORIGIN_FRAME_JS))
        with App(self.display, binary=binary) as app:
            app.wait_window(self.window_timeout)
            key = launch_key(app.process.pid)
            self.server.set_page("/key", key, "text/plain")
            other.set_page("/frame", html_page(script=FRAME_JS % {"key": json.dumps(key)}))
            self.wait_report("listening", what="the app page's listener")
            same = self.wait_report("sameOrigin", what="the same-origin frame's report")["sameOrigin"]
            self.server.set_page("/done/add", "go", "text/plain")
            other_report = self.wait_report("frame", what="the frame's attempts", server=other)["frame"]
            self.server.set_page("/done/frames", "go", "text/plain")
            top = self.wait_report("top", what="the app page's own calls")["top"]
            stderr = app.stderr
        return same, other_report, top, stderr

    def assert_frames(self, same, frame, top):
        self.assertEqual(same, {"bridge": "undefined", "ipc": "undefined", "handler": "undefined",
                                "throughParent": {"ok": "Orvelin"}})
        self.assertEqual(frame["bridge"], "undefined")
        self.assertEqual(frame["ipc"], "undefined")
        self.assertEqual(frame["handler"], "undefined", "a frame reaches the message handler")
        self.assertNotIn("single", frame)
        self.assertFalse(frame["offered"])
        self.assertEqual(frame["scheme"], {"bridge": "error",
                                           "body": "Command plugin:event|emit not allowed by ACL"})
        self.assertEqual(frame["parentDocument"], "SecurityError")
        # Nothing the frame asked for happened: only the page's own event
        # reached its listener, and the key it held works from the page.
        self.assertEqual(top["delivered"], ["the page itself"])
        self.assertEqual(top["answered"], {"ok": "Orvelin"})
        self.assertEqual(top["title"], "Orvelin")

    def test_a_frame_holding_the_key_is_not_the_app(self):
        same, frame, top, _ = self.check_frames()
        self.assert_frames(same, frame, top)

    def test_a_frame_holding_the_key_is_not_the_app_on_the_scheme_carrier(self):
        same, frame, top, _ = self.check_frames(binary=scheme_first_binary())
        self.assert_frames(same, frame, top)


# A foreign page in the main window calls the app's commands, one at a time
# and several at once, while it starts navigations to the app: first to an
# address that answers 204 (the page stays), then to the app's page. Every
# call it makes is refused (or never settles once the page is gone), never
# answered as the app; the app's page, once there, is answered.
FOREIGN_JS = r"""
const I = window.__BRIDGE_INTERNALS__;
const counts = { refused: 0, granted: 0, other: 0 };
let running = true;
function count(outcome) {
  if (outcome.err === 'Command plugin:app|name not allowed by ACL') counts.refused++;
  else if (outcome.ok !== undefined) { counts.granted++; report({ granted: outcome }); }
  else counts.other++;
}
async function loop() {
  while (running) {
    const calls = [0, 1, 2, 3].map(() => I.invoke('plugin:app|name')
      .then(v => ({ ok: v }), e => ({ err: String(e) })));
    count(await I.invoke('plugin:app|name').then(v => ({ ok: v }), e => ({ err: String(e) })));
    (await Promise.all(calls)).forEach(count);
  }
}
addEventListener('load', async () => {
  const loops = [loop(), loop(), loop()];
  await new Promise(resolve => setTimeout(resolve, 300));
  location.href = %(nocontent)s;
  await new Promise(resolve => setTimeout(resolve, 1500));
  report({ afterNoContent: { ...counts } });
  location.href = %(app)s;
});
"""

LANDING_JS = r"""
addEventListener('load', async () => {
  report({ landed: await window.__BRIDGE_INTERNALS__.invoke('plugin:app|name') });
});
"""


class PendingNavigationTest(AppTestCase):
    report_timeout = 60.0

    def check_navigation(self, binary=None):
        other = self.enter(PageServer(OTHER_PORT))
        other.set_page("/foreign", html_page(script=FOREIGN_JS % {
            "nocontent": json.dumps(APP_URL + "nocontent"), "app": json.dumps(APP_URL + "landing")}))
        self.server.set_page("/nocontent", "", status=204)
        self.server.set_page("/landing", html_page(script=LANDING_JS))
        self.launch_loaded(html_page(script="addEventListener('load', () => { location.href = "
                                            "'http://127.0.0.1:%d/foreign'; });" % OTHER_PORT),
                           binary=binary)
        counts = self.wait_report("afterNoContent", what="the foreign page's calls",
                                  server=other)["afterNoContent"]
        landed = self.wait_report("landed", what="the app page's call after the navigation")
        self.assertEqual(landed["landed"], "Orvelin")
        granted = [r for r in other.reports() if "granted" in r]
        self.assertEqual(granted, [], "a foreign page's call was answered as the app")
        self.assertEqual(counts["granted"], 0)
        self.assertEqual(counts["other"], 0)
        self.assertGreater(counts["refused"], 50)

    def test_a_foreign_page_calling_while_it_navigates_to_the_app_is_refused(self):
        self.check_navigation()

    def test_the_same_on_the_scheme_carrier(self):
        self.check_navigation(binary=scheme_first_binary())


if __name__ == "__main__":
    unittest.main()
