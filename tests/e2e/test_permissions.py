"""The person at the screen decides: a page that asks for the camera and the
microphone gets a question, attached to the window, naming the page's origin,
with the buttons "Allow" and "Deny"; the answer holds for the rest of the run.

The program under test is orvelin_mock_capture (the engine's stand-in camera
and microphone, since the test machine has none). The question is read and
answered through the accessibility tree, as a screen reader would; Escape is
a real key press.
"""

import time
import unittest

import os
import signal

from harness import APP_URL, App, AppTestCase, html_page, is_load, needs_input, wait_until

ORIGIN = APP_URL.rstrip("/")


def mock_capture_binary() -> str:
    """The program with the engine's stand-in camera and microphone (ctest sets it)."""
    binary = os.environ.get("ORVELIN_MOCK_CAPTURE_BIN")
    if not binary:
        raise RuntimeError("set ORVELIN_MOCK_CAPTURE_BIN to orvelin_mock_capture (ctest does)")
    return binary
QUESTION_TITLE = "Permission request"

# Asks for the camera and the microphone when told to (the test sets the page
# /command; the page polls it), and reports what it got.
MEDIA_JS = r"""
window.ask = async function (tag) {
  try {
    const stream = await navigator.mediaDevices.getUserMedia({ audio: true, video: true });
    report({ media: 'stream', tag, audio: stream.getAudioTracks().length,
             video: stream.getVideoTracks().length });
    stream.getTracks().forEach(t => t.stop());
  } catch (e) {
    report({ media: e.name, tag });
  }
};
window.state = async function (tag) {
  const names = ['camera', 'microphone'];
  const states = {};
  for (const name of names) states[name] = (await navigator.permissions.query({ name })).state;
  const labels = (await navigator.mediaDevices.enumerateDevices()).map(d => d.label);
  report({ states, tag, labelled: labels.filter(Boolean).length, devices: labels.length });
};
window.seen = {};
setInterval(async () => {
  const answer = await fetch('/command', { cache: 'no-store' }).catch(() => null);
  if (!answer || !answer.ok) return;
  const [id, command] = (await answer.text()).split(' ');
  if (window.seen[id]) return;
  window.seen[id] = true;
  if (command === 'ask') ask(id);
  else if (command === 'state') state(id);
  else if (command === 'leave') location.href = '/next';
  else if (command === 'reload') location.reload();
}, 100);
// Sharing the screen may only be asked from a user gesture: a click asks.
document.documentElement.style.height = '100%';
document.body.style.height = '100%';
window.clicks = 0;
document.addEventListener('click', async () => {
  const tag = 'screen' + (++window.clicks);
  try {
    const stream = await navigator.mediaDevices.getDisplayMedia({ video: true });
    report({ media: 'stream', tag, video: stream.getVideoTracks().length });
    stream.getTracks().forEach(t => t.stop());
  } catch (e) {
    report({ media: e.name, tag });
  }
});
"""


class Question:
    """The permission question on the screen: its node, its text, its buttons by name."""

    def __init__(self, app: App, node, text: str, buttons: dict):
        self.app, self.node, self.text, self.buttons = app, node, text, buttons

    def press(self, name: str) -> None:
        self.app.accessibility.do_action(self.buttons[name], "Click")


def open_questions(app: App) -> list[Question]:
    """The questions on the screen: the program's showing dialogs that ask
    on behalf of a page (their text names what it wants)."""
    tree = app.accessibility
    found = []
    for window in app._accessible_windows(None):
        try:
            if tree.role(window) not in ("alert", "dialog"):
                continue
            texts, buttons = [], {}
            for node in tree.descendants(window, 8):
                role = tree.role(node)
                if role == "label":
                    texts.append(tree.name(node))
                elif role == "push button":
                    buttons[tree.name(node)] = node
        except (RuntimeError, OSError):
            continue  # going away while it was read
        text = "\n".join(texts)
        if " wants to " in text:
            found.append(Question(app, window, text, buttons))
    return found


class PermissionTest(AppTestCase):
    report_timeout = 30.0

    def setUp(self):
        super().setUp()
        self.commands = 0
        self.server.set_page("/next", html_page(script=MEDIA_JS, title="Next page"))

    def command(self, command: str) -> str:
        """Tells the page to do ``command``; returns the tag its report carries."""
        self.commands += 1
        tag = str(self.commands)
        self.server.set_page("/command", f"{tag} {command}", content_type="text/plain")
        return tag

    def launch_media_page(self, home=None) -> tuple[App, object]:
        self.end_launches()
        app, window, _ = self.launch_loaded(html_page(script=MEDIA_JS), binary=mock_capture_binary(),
                                            home=home)
        return app, window


    def wait_question(self, app: App) -> Question:
        def find():
            questions = open_questions(app)
            return questions[0] if questions else None
        try:
            return wait_until(find, 20.0, interval=0.2, what="the permission question")
        except TimeoutError as error:
            self.fail(str(error))

    def assert_no_question(self, app: App, within: float = 1.5) -> None:
        deadline = time.monotonic() + within
        while time.monotonic() < deadline:
            self.assertEqual(open_questions(app), [], "a question is on the screen")
            time.sleep(0.2)

    def media_report(self, tag: str) -> dict:
        return self.wait_report(lambda r: r.get("tag") == tag and "media" in r,
                                what=f"the page's media result {tag}")

    def test_camera_and_microphone_ask_and_the_answer_holds_for_the_run(self):
        # How the person answers -> what the page gets.
        answers = {
            "Allow": {"media": "stream", "audio": 1, "video": 1},
            "Deny": {"media": "NotAllowedError"},
        }
        for answer, expected in answers.items():
            with self.subTest(answer=answer):
                app, window = self.launch_media_page()
                tag = self.command("ask")
                question = self.wait_question(app)
                self.assertIn(f"{ORIGIN} wants to use your camera and microphone.", question.text)
                self.assertEqual(set(question.buttons), {"Allow", "Deny"})
                question.press(answer)
                report = self.media_report(tag)
                self.assertEqual({k: report.get(k) for k in expected}, expected)

                # Asked again in the same run: the same answer, no question.
                tag = self.command("ask")
                self.assertEqual(self.media_report(tag)["media"], expected["media"])
                self.assert_no_question(app)
                # What the page may learn of it: the state, and device
                # labels only once a device was allowed.
                tag = self.command("state")
                state = self.wait_report(lambda r: r.get("tag") == tag and "states" in r)
                granted = "granted" if answer == "Allow" else "denied"
                self.assertEqual(state["states"], {"camera": granted, "microphone": granted})
                if answer == "Allow":
                    self.assertEqual(state["labelled"], state["devices"])
                    self.assertGreater(state["devices"], 0)
                else:
                    self.assertEqual(state["labelled"], 0)
                app.close(window)
                self.assert_clean_exit(app)

        # A new launch asks again (the home of the last run is a new one, but
        # nothing is written anywhere that a launch could read).
        app, window = self.launch_media_page()
        self.command("ask")
        self.wait_question(app).press("Deny")
        app.close(window)
        self.assert_clean_exit(app)

    @needs_input
    def test_escape_enter_and_closing_the_question_deny(self):
        # What the person does -> done to the question's window.
        ways = {
            "Escape": lambda app, dialog: app.key(dialog, "Escape"),
            "Enter alone (the focus starts on Deny)": lambda app, dialog: app.key(dialog, "Return"),
            "closing it": lambda app, dialog: app.close(dialog),
        }
        for way, do in ways.items():
            with self.subTest(way=way):
                # A denial is remembered for the run, so each way has a launch of its own.
                app, window = self.launch_media_page()
                tag = self.command("ask")
                self.wait_question(app)
                # The accessibility tree may show the question before the
                # compositor has put its window on the screen.
                dialogs = wait_until(lambda: app.windows(QUESTION_TITLE), 10.0,
                                     what="the question's window")
                self.assertEqual(len(dialogs), 1, "one question window")
                do(app, dialogs[0])
                self.assertEqual(self.media_report(tag)["media"], "NotAllowedError")
                wait_until(lambda: not open_questions(app), 10.0, what="the question to go away")
                app.close(window)
                self.assert_clean_exit(app)

    def test_a_page_that_goes_away_takes_its_question_with_it(self):
        def kill_web_process(app):
            for pid in app.web_process_pids():
                os.kill(pid, signal.SIGKILL)
        # How the page goes -> what the test does, and the page that loads next.
        ways = {
            "navigation": (lambda app: self.command("leave"), "/next"),
            "reload": (lambda app: self.command("reload"), "/"),
            "its web process ends": (kill_web_process, "/"),
        }
        for way, (go, path) in ways.items():
            with self.subTest(way=way):
                app, window = self.launch_media_page()
                self.command("ask")
                self.wait_question(app)
                go(app)
                self.wait_report(lambda r: is_load(r) and r["href"] == APP_URL + path[1:],
                                 what="the next page's load")
                wait_until(lambda: not open_questions(app), 10.0, what="the question to go away")
                # Nothing was decided: the new page is asked anew.
                tag = self.command("state")
                state = self.wait_report(lambda r: r.get("tag") == tag and "states" in r)
                self.assertEqual(state["states"], {"camera": "prompt", "microphone": "prompt"})
                tag = self.command("ask")
                self.wait_question(app).press("Allow")
                self.assertEqual(self.media_report(tag)["media"], "stream")
                app.close(window)
                self.assert_clean_exit(app)

    @needs_input
    def test_sharing_the_screen_asks(self):
        for answer, expected in (("Deny", "NotAllowedError"), ("Allow", "stream")):
            with self.subTest(answer=answer):
                self.end_launches()
                app, window = self.launch_media_page()
                app.activate(window)
                app.click(window)
                question = self.wait_question(app)
                self.assertIn(f"{ORIGIN} wants to share your screen.", question.text)
                question.press(answer)
                self.assertEqual(self.media_report("screen1")["media"], expected)
                app.close(window)
                self.assert_clean_exit(app)


if __name__ == "__main__":
    unittest.main()
