"""The page bridge in the real web engine: calls from the hosted page and from
another site, the fallback to the message transport, calls that carry a wrong
invoke key, unparsable call messages, and what the ipc scheme answers directly."""

import json
import unittest
import urllib.parse

from harness import OTHER_PORT, AppTestCase, PageServer, html_page, scheme_first_binary, wait_until

IPC_VERSION_URL = "ipc://localhost/plugin%3Aapp%7Cversion"

# Shared by the pages below: call(cmd) settles to {ok: value} or {err: value};
# pending(promise, ms) settles to the string "pending" if the promise has not
# settled within ms milliseconds.
CALL_JS = r"""
const I = window.__BRIDGE_INTERNALS__;
function call(cmd, payload) {
  return I.invoke(cmd, payload).then(value => ({ ok: value }), error => ({ err: error }));
}
function pending(promise, ms) {
  return Promise.race([
    promise.then(value => ({ settled: String(value) }), error => ({ settled: 'error: ' + error })),
    new Promise(resolve => setTimeout(() => resolve('pending'), ms)),
  ]);
}
async function callAll(cmds) {
  const answers = {};
  for (const cmd of cmds) answers[cmd] = await call(cmd);
  return answers;
}
function keyedFetch(url, key) {
  return fetch(url, { method: 'POST', body: '{}', headers: {
    'Content-Type': 'application/json', 'Bridge-Callback': '1', 'Bridge-Error': '2',
    'Bridge-Invoke-Key': key } });
}
"""

# Command key -> the settled result of invoking it from the hosted page.
HOSTED_ANSWERS = {
    "plugin:app|name": {"ok": "Orvelin"},
    "plugin:app|version": {"ok": "0.34.24"},
    "plugin:app|bundle_type": {"ok": "app"},
    "plugin:app|supports_multiple_windows": {"ok": True},
    "plugin:app|identifier": {"ok": "io.qel.orvelin"},
    "plugin:window|title": {"ok": "Orvelin"},
    "plugin:window|set_title": {"err": "Command plugin:window|set_title not allowed by ACL"},
    "plugin:tray|new": {"err": "plugin tray not found"},
    "version": {"err": "Command version not found"},
}

# Keys granted to the hosted page, and one without prefix, called from another site.
REMOTE_KEYS = ["plugin:app|name", "plugin:window|title", "plugin:path|join",
               "plugin:event|listen", "plugin:menu|new", "plugin:image|new",
               "plugin:tray|new", "version"]


class HostedPageTest(AppTestCase):
    def test_commands_answer_and_refuse_with_exact_texts(self):
        self.launch_loaded(html_page(script=CALL_JS + """
addEventListener('load', async () => {
  report({ answers: await callAll(%s) });
});""" % json.dumps(list(HOSTED_ANSWERS))))
        answers = self.wait_report("answers", what="the answers of the calls")["answers"]
        for cmd, expected in HOSTED_ANSWERS.items():
            with self.subTest(cmd=cmd):
                self.assertEqual(answers[cmd], expected)

    def test_request_bodies_of_every_size_are_read_whole(self):
        # Small bodies are read at once, larger ones in pieces while the main
        # loop runs on: sizes on both sides of that line, and a large one.
        sizes = [1, 256 * 1024 - 40, 256 * 1024 + 40, 3 * 1024 * 1024]
        self.launch_loaded(html_page(script=CALL_JS + """
addEventListener('load', async () => {
  const results = [];
  for (const size of %s) {
    const path = '/' + 'a'.repeat(size);
    const answer = await call('plugin:path|normalize', { path });
    results.push(answer.ok === path ? 'same' : JSON.stringify(answer).slice(0, 200));
  }
  report({ results });
});""" % json.dumps(sizes)))
        results = self.wait_report("results", what="the answers to large calls", timeout=60)["results"]
        for size, result in zip(sizes, results):
            with self.subTest(size=size):
                self.assertEqual(result, "same")

    def test_ipc_scheme_answers_requests_without_a_call(self):
        # (method, headers) -> (status, body); none of these reaches a command.
        cases = [
            ("GET", {}, 405, "only POST and OPTIONS are allowed"),
            ("POST", {"Content-Type": "application/json", "Bridge-Callback": "1",
                      "Bridge-Error": "2"}, 500, "missing Bridge-Invoke-Key header"),
            ("POST", {"Content-Type": "text/plain", "Bridge-Callback": "1",
                      "Bridge-Error": "2"}, 500, "missing Bridge-Invoke-Key header"),
            ("POST", {}, 500, "missing Bridge-Invoke-Key header"),
        ]
        self.launch_loaded(html_page(script="""
const cases = %s;
addEventListener('load', async () => {
  const answers = [];
  for (const [method, headers] of cases) {
    try {
      const init = { method, headers };
      if (method === 'POST') init.body = '{}';
      const response = await fetch('%s', init);
      answers.push({ status: response.status, body: await response.text(),
                     type: response.headers.get('content-type'),
                     bridgeResponse: response.headers.get('Bridge-Response') });
    } catch (error) {
      answers.push({ error: String(error) });
    }
  }
  report({ answers });
});""" % (json.dumps([[m, h] for m, h, _, _ in cases]), IPC_VERSION_URL)))
        answers = self.wait_report("answers", what="the answers of the ipc fetches")["answers"]
        for (method, headers, status, body), answer in zip(cases, answers):
            with self.subTest(method=method, headers=headers):
                self.assertNotIn("error", answer, "the fetch failed (blocked or unanswered)")
                self.assertEqual(answer["status"], status)
                self.assertEqual(answer["body"], body)
                self.assertTrue((answer["type"] or "").startswith("text/plain"), answer["type"])
                self.assertIsNone(answer["bridgeResponse"])

    def test_unparsable_call_messages_are_reported_as_console_errors(self):
        messages = ["{not json", "[]", '{"cmd":"plugin:app|version"}']
        self.launch_loaded(html_page(script=CALL_JS + """
const messages = %s;
const errors = [];
const consoleError = console.error;
console.error = function (...args) {
  errors.push(args.map(String));
  return consoleError.apply(this, args);
};
addEventListener('load', async () => {
  const results = [];
  for (const message of messages) {
    const before = errors.length;
    window.ipc.postMessage(message);
    for (let i = 0; i < 100 && errors.length === before; i++)
      await new Promise(resolve => setTimeout(resolve, 20));
    results.push(errors.slice(before));
  }
  report({ results, after: await call('plugin:app|version') });
});""" % json.dumps(messages)))
        report = self.wait_report("results", what="the console errors of the bad messages")
        for message, errors in zip(messages, report["results"]):
            with self.subTest(message=message):
                self.assertEqual(len(errors), 1, errors)
                self.assertEqual(len(errors[0]), 1, errors)
                self.assertTrue(errors[0][0].strip(), "an empty console error")
        self.assertEqual(report["after"], {"ok": "0.34.24"})

    def test_invoke_key_is_on_no_page_global(self):
        self.launch_loaded(html_page(script=CALL_JS + """
// A planted string shows that the walk below finds strings of the key's length.
window.plantedProbe = { inner: 'abcdefghij0123456789' };
function strings(value, out) {
  if (typeof value === 'string') { if (value.length === 20) out.add(value); return; }
  if (value === null || typeof value !== 'object') return;
  let names = [];
  try { names = Object.getOwnPropertyNames(value); } catch (e) { return; }
  for (const name of names) {
    let inner;
    try { inner = value[name]; } catch (e) { continue; }
    if (typeof inner === 'string' && inner.length === 20) out.add(inner);
  }
}
addEventListener('load', async () => {
  const found = new Set();
  for (const name of Object.getOwnPropertyNames(window)) {
    let value;
    try { value = window[name]; } catch (e) { continue; }
    strings(value, found);
  }
  for (const name of Object.getOwnPropertyNames(I)) {
    let value;
    try { value = I[name]; } catch (e) { continue; }
    if (typeof value === 'string' && value.length === 20) found.add(value);
    strings(value, found);
  }
  const results = await Promise.all([...found].map(candidate =>
    pending(keyedFetch('%s', candidate), 2000).catch(e => 'error: ' + e)
      .then(result => [candidate, result])));
  const answered = results.filter(([, result]) => result !== 'pending');
  report({ candidates: [...found], answered, normal: await call('plugin:app|version') });
});""" % IPC_VERSION_URL))
        report = self.wait_report("candidates", what="the search for the invoke key", timeout=40)
        self.assertIn("abcdefghij0123456789", report["candidates"])
        self.assertEqual(report["answered"], [])
        self.assertEqual(report["normal"], {"ok": "0.34.24"})


class WrongInvokeKeyTest(AppTestCase):
    def test_calls_with_a_wrong_key_never_settle_and_write_one_line_each(self):
        page = html_page(script=CALL_JS + """
addEventListener('load', async () => {
  const settled = [];
  const ok = I.transformCallback(value => settled.push({ ok: value }), true);
  const err = I.transformCallback(error => settled.push({ err: error }), true);
  window.ipc.postMessage(JSON.stringify({ cmd: 'plugin:app|version', callback: ok, error: err,
                                          payload: {}, __BRIDGE_INVOKE_KEY__: 'wrong' }));
  await new Promise(resolve => setTimeout(resolve, 2000));
  report({ message: settled, after: await call('plugin:app|version') });
  // The scheme transport next, once the test has looked at standard error.
  for (let i = 0; i < 300; i++) {
    if ((await fetch('/go')).ok) break;
    await new Promise(resolve => setTimeout(resolve, 100));
  }
  let result;
  try { result = await pending(keyedFetch('%s', 'wrong'), 2000); }
  catch (e) { result = 'error: ' + e; }
  report({ fetched: result, after: await call('plugin:app|version') });
});""" % IPC_VERSION_URL)
        app, _, _ = self.launch_loaded(page)

        report = self.wait_report("message", what="the wrong-key message's outcome")
        self.assertEqual(report["message"], [], "a call message with a wrong key settled")
        self.assertEqual(report["after"], {"ok": "0.34.24"})
        lines = wait_until(lambda: app.stderr.splitlines(), 10, what="a line on standard error")
        self.assertEqual(len(lines), 1, lines)

        self.server.set_page("/go", "go", "text/plain")
        report = self.wait_report("fetched", what="the wrong-key fetch's outcome", timeout=40)
        self.assertEqual(report["fetched"], "pending", "a fetch with a wrong key settled")
        self.assertEqual(report["after"], {"ok": "0.34.24"})
        lines = wait_until(lambda: len(app.stderr.splitlines()) >= 2 and app.stderr.splitlines(),
                           10, what="a second line on standard error")
        self.assertEqual(len(lines), 2, lines)


class BlockedSchemeTest(AppTestCase):
    def test_calls_fall_back_to_the_message_transport(self):
        page = html_page(script=CALL_JS + """
const warnings = [];
const consoleWarn = console.warn;
console.warn = function (...args) {
  warnings.push(args.map(String));
  return consoleWarn.apply(this, args);
};
addEventListener('load', async () => {
  report({ answers: await callAll(%s), warnings });
});""" % json.dumps(["plugin:app|version", "plugin:window|title", "plugin:window|set_title",
                     "version", "plugin:app|name"]))
        self.server.set_page("/", page, headers={
            "Content-Security-Policy": "default-src 'self' 'unsafe-inline'"})
        # The program itself sends calls by message first, which no policy blocks.
        self.launch_loaded(None, binary=scheme_first_binary())
        report = self.wait_report("answers", what="the answers over the message transport")
        self.assertEqual(report["answers"], {
            "plugin:app|version": {"ok": "0.34.24"},
            "plugin:window|title": {"ok": "Orvelin"},
            "plugin:window|set_title": {"err": "Command plugin:window|set_title not allowed by ACL"},
            "version": {"err": "Command version not found"},
            "plugin:app|name": {"ok": "Orvelin"},
        })
        fallbacks = [w for w in report["warnings"]
                     if w and w[0] == "IPC custom protocol failed, Bridge will now use the "
                                      "postMessage interface instead"]
        # Once: the page stays on the message transport after the first failure.
        self.assertEqual(len(fallbacks), 1, report["warnings"])


class OtherSiteTest(AppTestCase):
    def test_every_call_is_refused(self):
        other = self.enter(PageServer(OTHER_PORT))
        other.set_page("/remote", html_page(script=CALL_JS + """
addEventListener('load', async () => {
  report({ answers: await callAll(%s) });
});""" % json.dumps(REMOTE_KEYS)))
        self.launch_loaded(html_page(script="addEventListener('load', () => setTimeout(() => "
                                            "{ location.href = 'http://127.0.0.1:%d/remote'; }, 100));"
                                            % OTHER_PORT))
        answers = self.wait_report("answers", what="the answers on the other site",
                                   server=other)["answers"]
        for cmd in REMOTE_KEYS:
            with self.subTest(cmd=cmd):
                self.assertEqual(answers[cmd], {"err": f"Command {cmd} not allowed by ACL"})


# (file path, protocol or None for the default) given to convertFileSrc.
CONVERT_CASES = [
    ("plugin:window|title", "ipc"),
    ("/home/qel/Pictures/a b.png", None),
    ("/tmp/ünï/çødé & 100%.txt", "asset"),
    ("C:\\Users\\qel\\file#1?.txt", "bridge"),
    ("", "ipc"),
    ("-_.!~*'()", "asset"),
]


def converted(path: str, protocol) -> str:
    """What the page must get: encodeURIComponent leaves only A-Z a-z 0-9 - _ . ! ~ * ' ( )."""
    return (protocol or "asset") + "://localhost/" + urllib.parse.quote(path, safe="-_.!~*'()")


# Each command of a burst and the answer it must settle with.
BURST_ANSWERS = {
    "plugin:app|version": {"ok": "0.34.24"},
    "plugin:app|name": {"ok": "Orvelin"},
    "plugin:window|set_title": {"err": "Command plugin:window|set_title not allowed by ACL"},
}
BURST_ROUNDS = 20

# Issues the whole burst from the first script of the document, while it is
# still being parsed, without waiting for any answer; reports once every call
# has settled, or what had settled after 20 s.
BURST_JS = r"""
const commands = %s;
const issuedWhile = document.readyState;
const outcomes = [];
let settled = 0;
const calls = [];
for (let round = 0; round < %d; round++) {
  for (const cmd of commands) {
    const index = calls.length;
    calls.push(window.__BRIDGE_INTERNALS__.invoke(cmd).then(
      value => ({ ok: value }), error => ({ err: error })).then(outcome => {
        outcomes[index] = [cmd, outcome];
        settled++;
      }));
  }
}
Promise.race([Promise.all(calls), new Promise(resolve => setTimeout(resolve, 20000))])
  .then(() => report({ burst: outcomes, settled, issued: calls.length, issuedWhile }));
"""


class EarlyCallsTest(AppTestCase):
    def test_convert_file_src_gives_the_scheme_url_form(self):
        self.launch_loaded(html_page(script="""
const cases = %s;
report({ converted: cases.map(([path, protocol]) => protocol === null
  ? window.__BRIDGE_INTERNALS__.convertFileSrc(path)
  : window.__BRIDGE_INTERNALS__.convertFileSrc(path, protocol)) });""" % json.dumps(CONVERT_CASES)))
        results = self.wait_report("converted", what="the converted paths")["converted"]
        self.assertEqual(results[0], "ipc://localhost/plugin%3Awindow%7Ctitle")
        for (path, protocol), result in zip(CONVERT_CASES, results):
            with self.subTest(path=path, protocol=protocol):
                self.assertEqual(result, converted(path, protocol))

    def check_burst(self, page_headers: dict, binary=None):
        self.server.set_page("/", html_page(head="<script>%s</script>" % (
            BURST_JS % (json.dumps(list(BURST_ANSWERS)), BURST_ROUNDS))), headers=page_headers)
        self.launch_loaded(None, binary=binary)
        report = self.wait_report("burst", what="the outcome of the burst of calls", timeout=40)
        self.assertEqual(report["issuedWhile"], "loading")
        self.assertEqual(report["settled"], report["issued"], "calls that never settled")
        self.assertEqual(report["issued"], len(BURST_ANSWERS) * BURST_ROUNDS)
        for index, (cmd, outcome) in enumerate(report["burst"]):
            with self.subTest(index=index, cmd=cmd):
                self.assertEqual(outcome, BURST_ANSWERS[cmd])

    def test_a_burst_of_calls_while_the_page_loads_all_settle(self):
        self.check_burst({})

    def test_a_burst_of_calls_that_falls_back_to_messages_all_settle(self):
        # Every call of the burst is in flight before the first fetch fails, so
        # each one falls back on its own and must still settle exactly once.
        self.check_burst({"Content-Security-Policy": "default-src 'self' 'unsafe-inline'"},
                         binary=scheme_first_binary())


if __name__ == "__main__":
    unittest.main()
