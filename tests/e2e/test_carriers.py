"""Every carrier of a page call gives the page the same results, in the real engine.

The page's calls go by the first carrier that works:
  - "reply": posted to the message handler, whose promise the program settles
    with the answer (the program's default);
  - "scheme": a POST to the ipc scheme (the program built to try it first);
  - "message": a text posted to the message handler, answered by an evaluated
    script (once the page's Content-Security-Policy has blocked the scheme).
One table of calls runs on each, one call at a time and then all at once (on
the reply carrier, calls made while a post waits travel together); the reply carrier
must give exactly what the scheme gives, and the message carrier the same
wherever its own forms (raw payloads as JSON, raw answers as arrays of
numbers) do not differ."""

import unittest

from harness import (OTHER_PORT, App, AppTestCase, PageServer, html_page, scheme_first_binary,
                     wait_until)

BLOCKING_CSP = "default-src 'self' 'unsafe-inline'"
SCHEME_FALLBACK = "IPC custom protocol failed, Bridge will now use the postMessage interface instead"


# Each case: a name and a function body returning the call's promise. The page
# reports {ok: value}, {err: value}, {thrown: "Name: message"} or "pending";
# an ArrayBuffer becomes {arrayBuffer: [bytes]}.
CASES_JS = r"""
const I = window.__BRIDGE_INTERNALS__;
const CASES = [
  ['version', () => I.invoke('plugin:app|version')],
  ['title without payload', () => I.invoke('plugin:window|title')],
  ['refused', () => I.invoke('plugin:window|set_title', { value: 'x' })],
  ['group not present', () => I.invoke('plugin:tray|new')],
  ['no such command', () => I.invoke('version')],
  ['arguments', () => I.invoke('plugin:path|join', { paths: ['a', '..', 'b/ç€𝄞'] })],
  ['Map payload', () => I.invoke('plugin:path|join', new Map([['paths', ['x', 'y']]]))],
  ['payload through its IPC key', () => I.invoke('plugin:path|normalize',
      { path: { __BRIDGE_TO_IPC_KEY__: () => '/a/./b/../c' } })],
  ['bad argument', () => I.invoke('plugin:path|normalize', { path: 7 })],
  ['null payload', () => I.invoke('plugin:path|normalize', null)],
  ['ArrayBuffer payload', () => I.invoke('plugin:path|normalize', new Uint8Array([1, 2, 3]).buffer)],
  ['typed array payload', () => I.invoke('plugin:path|normalize', new Uint16Array(8).subarray(2, 5))],
  ['DataView payload', () => I.invoke('plugin:path|normalize', new DataView(new ArrayBuffer(6), 2))],
  ['array payload', () => I.invoke('plugin:path|normalize', [1, 'two', 3])],
  ['channel data by header', () => I.invoke('plugin:__BRIDGE_CHANNEL__|fetch', null,
      { headers: { 'Bridge-Channel-Id': '4000000' } })],
  ['channel data by Headers', () => I.invoke('plugin:__BRIDGE_CHANNEL__|fetch', null,
      { headers: new Headers([['bridge-channel-id', 'x']]) })],
  ['channel data without header', () => I.invoke('plugin:__BRIDGE_CHANNEL__|fetch', null)],
  ['own fields win over headers', () => I.invoke('plugin:app|version', {},
      { headers: { 'Bridge-Invoke-Key': 'wrong', 'Bridge-Callback': '1' } })],
  ['invalid header name', () => I.invoke('plugin:app|version', {}, { headers: { 'bad name': '1' } })],
  ['lone surrogate in payload', () => I.invoke('plugin:path|normalize', { path: '\ud800' })],
  ['lone surrogate in command', () => I.invoke('plugin:app|\ud800')],
  ['cyclic payload', () => { const o = {}; o.o = o; return I.invoke('plugin:path|normalize', o); }],
  ['large answer', async () => {
    const rgba = new Uint8Array(48 * 48 * 4).map((_, i) => i * 7);
    const rid = await I.invoke('plugin:image|new', { rgba, width: 48, height: 48 });
    const bytes = await I.invoke('plugin:image|rgba', { rid });
    const size = await I.invoke('plugin:image|size', { rid });
    await I.invoke('plugin:resources|close', { rid });
    return { same: bytes.length === rgba.length && bytes.every((b, i) => b === rgba[i]), size };
  }],
];

function form(value) {
  if (value instanceof ArrayBuffer) return { arrayBuffer: Array.from(new Uint8Array(value)) };
  return value;
}
function outcome(make) {
  let promise;
  try { promise = make(); } catch (e) { return Promise.resolve({ thrown: e.name + ': ' + e.message }); }
  return Promise.race([
    Promise.resolve(promise).then(value => ({ ok: form(value) }),
      error => error instanceof Error ? { thrown: error.name + ': ' + error.message } : { err: form(error) }),
    new Promise(resolve => setTimeout(() => resolve('pending'), 3000)),
  ]);
}
const warnings = [];
const consoleWarn = console.warn;
console.warn = function (...args) {
  warnings.push(args.map(String).join(' '));
  return consoleWarn.apply(this, args);
};
addEventListener('load', async () => {
  const results = {};
  for (const [name, make] of CASES) results[name] = await outcome(make);
  // The whole table again, every call made in the same task: on the reply
  // carrier the first goes at once and the others travel together.
  const together = {};
  const outcomes = await Promise.all(CASES.map(([, make]) => outcome(make)));
  CASES.forEach(([name], index) => { together[name] = outcomes[index]; });
  report({ results, together, warnings });
});
"""

# What the scheme (and so the reply carrier) gives, for cases whose answer
# the table can name exactly.
EXPECTED = {
    "version": {"ok": "0.34.24"},
    "title without payload": {"ok": "Orvelin"},
    "refused": {"err": "Command plugin:window|set_title not allowed by ACL"},
    "group not present": {"err": "plugin tray not found"},
    "no such command": {"err": "Command version not found"},
    "arguments": {"ok": "b/ç€𝄞"},
    "Map payload": {"ok": "x/y"},
    "payload through its IPC key": {"ok": "/a/c"},
    "null payload": {"err": "invalid args `path` for command `normalize`: "
                            "command normalize missing required key path"},
    "ArrayBuffer payload": {"err": "invalid args `path` for command `normalize`: command normalize "
                                   "expected a value for key path but the IPC call used a bytes payload"},
    "channel data by header": {"err": "data not found"},
    "channel data by Headers": {"err": "missing channel id header"},
    "channel data without header": {"err": "missing channel id header"},
    "own fields win over headers": {"ok": "0.34.24"},
    "large answer": {"ok": {"same": True, "size": {"width": 48, "height": 48}}},
}
# Cases where the message carrier's own forms give another result: raw
# payloads go as JSON (bytes as arrays of numbers, other views as objects),
# and a lone surrogate makes the whole message unparsable, so it never settles.
MESSAGE_FORMS_DIFFER = {"ArrayBuffer payload", "typed array payload", "DataView payload",
                        "array payload", "lone surrogate in payload", "lone surrogate in command"}


class CarrierTest(AppTestCase):
    report_timeout = 60.0

    def run_table(self, binary=None, csp=None) -> dict:
        self.server.set_page("/", html_page(script=CASES_JS),
                             headers={"Content-Security-Policy": csp} if csp else None)
        with App(self.display, binary=binary) as app:
            app.wait_window(self.window_timeout)
            report = self.wait_report("results", what="the results of the call table")
        # Made all at once, every call gets what it gets on its own.
        for name, result in report["results"].items():
            with self.subTest(case=name, made="together"):
                self.assertEqual(report["together"][name], result)
        return report

    def check_expected(self, results: dict, carrier: str):
        for name, result in results.items():
            if carrier == "message" and name in MESSAGE_FORMS_DIFFER:
                continue
            with self.subTest(carrier=carrier, case=name):
                self.assertNotEqual(result, "pending", "the call never settled")
                if name in EXPECTED:
                    self.assertEqual(result, EXPECTED[name])

    def test_every_carrier_gives_the_same_results(self):
        reply = self.run_table()
        self.check_expected(reply["results"], "reply")
        self.assertEqual(reply["warnings"], [])

        scheme = self.run_table(binary=scheme_first_binary())
        self.check_expected(scheme["results"], "scheme")
        self.assertEqual(scheme["warnings"], [])
        for name in scheme["results"]:
            with self.subTest(case=name):
                self.assertEqual(reply["results"][name], scheme["results"][name])

        message = self.run_table(binary=scheme_first_binary(), csp=BLOCKING_CSP)
        self.check_expected(message["results"], "message")
        fallbacks = [w for w in message["warnings"] if w.startswith(SCHEME_FALLBACK)]
        self.assertEqual(len(fallbacks), 1, message["warnings"])
        for name in message["results"]:
            if name in MESSAGE_FORMS_DIFFER:
                continue
            with self.subTest(case=name):
                self.assertEqual(message["results"][name], scheme["results"][name])
        self.assertEqual(message["results"]["lone surrogate in payload"], "pending")
        self.assertEqual(message["results"]["ArrayBuffer payload"], {
            "err": "invalid args `path` for command `normalize`: "
                   "command normalize missing required key path"})

    def test_a_page_policy_that_blocks_the_scheme_does_not_touch_the_reply_carrier(self):
        report = self.run_table(csp=BLOCKING_CSP)
        self.check_expected(report["results"], "reply")
        self.assertEqual(report["warnings"], [])


# Every call of a burst issued while the page is still being parsed, more
# than 64 at once, settles with its own answer.
BURST_JS = r"""
const commands = ['plugin:app|version', 'plugin:app|name', 'plugin:window|set_title'];
const issuedWhile = document.readyState;
const outcomes = [];
const calls = [];
for (let round = 0; round < 30; round++) {
  for (const cmd of commands) {
    const index = calls.length;
    calls.push(window.__BRIDGE_INTERNALS__.invoke(cmd).then(
      value => ({ ok: value }), error => ({ err: error })).then(o => { outcomes[index] = [cmd, o]; }));
  }
}
Promise.race([Promise.all(calls), new Promise(resolve => setTimeout(resolve, 20000))])
  .then(() => report({ burst: outcomes, issued: calls.length, issuedWhile }));
"""
BURST_ANSWERS = {
    "plugin:app|version": {"ok": "0.34.24"},
    "plugin:app|name": {"ok": "Orvelin"},
    "plugin:window|set_title": {"err": "Command plugin:window|set_title not allowed by ACL"},
}


class BurstTest(AppTestCase):
    def test_bursts_while_loading_settle_on_every_carrier(self):
        for carrier, binary, csp in [("reply", None, None), ("scheme", scheme_first_binary(), None),
                                     ("message", scheme_first_binary(), BLOCKING_CSP)]:
            with self.subTest(carrier=carrier):
                self.server.set_page("/", html_page(head="<script>%s</script>" % BURST_JS),
                                     headers={"Content-Security-Policy": csp} if csp else None)
                with App(self.display, binary=binary) as app:
                    app.wait_window(self.window_timeout)
                    report = self.wait_report("burst", what="the outcome of the burst", timeout=40)
                self.assertEqual(report["issuedWhile"], "loading")
                self.assertEqual(report["issued"], 90)
                settled = [entry for entry in report["burst"] if entry]
                self.assertEqual(len(settled), 90, "calls that never settled")
                for cmd, outcome in settled:
                    self.assertEqual(outcome, BURST_ANSWERS[cmd])


# Calls posted with a key the poster made up, by the only way a page has to
# the message handler, window.ipc: from the top page, and from a cross-origin
# frame (which has no page scripts, and no way to the handler at all). The
# handler itself is in the bridge's own world, out of reach of both. Each
# dropped call writes one line on standard error.
KEYLESS_JS = r"""
// A call as the bridge posts it for a direct reply.
function callText(cmd, key) {
  return '\x01' + [key, encodeURIComponent(cmd), 1, 2, 'application/json', 0, '{}'].join('\n');
}
function tryAll(label) {
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.ipc;
  for (const key of ['wrong', '00000000000000000000']) {
    if (window.ipc) window.ipc.postMessage(callText('plugin:app|version', key));
  }
  report({ [label]: typeof handler, ipcGlobal: typeof window.ipc });
}
"""


class KeylessPostTest(AppTestCase):
    def test_posts_without_the_key_get_nothing_from_the_page_or_a_frame(self):
        other = self.enter(PageServer(OTHER_PORT))
        other.set_page("/frame", html_page(script=KEYLESS_JS + "tryAll('frame');"))
        app, _, _ = self.launch_loaded(html_page(
            body='<iframe src="http://127.0.0.1:%d/frame"></iframe>' % OTHER_PORT,
            script=KEYLESS_JS + "addEventListener('load', () => tryAll('top'));"))
        top = self.wait_report("top", what="the top page's keyless posts")
        self.assertEqual(top["top"], "undefined", "the page reaches the message handler")
        self.assertEqual(top["ipcGlobal"], "object")
        frame = self.wait_report("frame", what="the frame's keyless posts", server=other)
        self.assertEqual(frame["frame"], "undefined", "a frame reaches the message handler")
        self.assertEqual(frame["ipcGlobal"], "undefined", "page scripts reached a frame")
        lines = wait_until(lambda: len(app.stderr.splitlines()) >= 2 and app.stderr.splitlines(),
                           10, what="one line on standard error per dropped call")
        self.assertEqual(len(lines), 2, lines)


# Bodies above what is always read whole (256 KiB), of calls that will be
# refused or dropped: answered from their headers as small ones are.
LARGE_JS = r"""
const I = window.__BRIDGE_INTERNALS__;
const big = 'x'.repeat(1 << 20);
function within(promise, ms) {
  return Promise.race([promise.then(value => ({ ok: String(value) }), error => ({ err: String(error) })),
                       new Promise(resolve => setTimeout(() => resolve('pending'), ms))]);
}
addEventListener('load', async () => {
  const refused = await within(I.invoke('plugin:window|set_title', { value: big }), 10000);
  const read = await within(I.invoke('plugin:path|normalize', { path: '/' + big }), 10000);
  // A call whose own headers alone are longer than what is read of a long text at first.
  const headed = await within(I.invoke('plugin:path|normalize', { path: '/' + big },
                                       { headers: { 'x-long': 'h'.repeat(70000) } }), 10000);
  const body = JSON.stringify({ rgba: big });
  const fetched = await within(fetch('ipc://localhost/plugin%3Aimage%7Cnew', { method: 'POST', body,
    headers: { 'Content-Type': 'application/json', 'Bridge-Callback': '1', 'Bridge-Error': '2',
               'Bridge-Invoke-Key': 'wrong' } }), 3000);
  window.ipc.postMessage('\x01wrong\nplugin%3Aimage%7Cnew\n1\n2\napplication/json\n0\n' + body);
  report({ refused, read: read.ok === '/' + big ? 'same' : read,
           headed: headed.ok === '/' + big ? 'same' : headed, fetched });
});
"""


class LargeBodyTest(AppTestCase):
    def test_large_bodies_of_refused_or_dropped_calls_are_answered_from_their_headers(self):
        app, _, _ = self.launch_loaded(html_page(script=LARGE_JS))
        report = self.wait_report("refused", what="the outcomes of the large calls", timeout=60)
        self.assertEqual(report["refused"], {"err": "Command plugin:window|set_title not allowed by ACL"})
        self.assertEqual(report["read"], "same")
        self.assertEqual(report["headed"], "same")
        self.assertEqual(report["fetched"], "pending")
        lines = wait_until(lambda: len(app.stderr.splitlines()) >= 2 and app.stderr.splitlines(),
                           10, what="one line on standard error per dropped call")
        self.assertEqual(len(lines), 2, lines)


if __name__ == "__main__":
    unittest.main()
