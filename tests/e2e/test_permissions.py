"""The person at the screen decides: a page that asks for the camera and the
microphone gets a question, attached to the window, naming the page's origin,
with the buttons "Allow" and "Deny"; the answer holds for the rest of the run.

The program under test is orvelin_mock_capture (the engine's stand-in camera
and microphone, since the test machine has none). The question is read and
answered through the accessibility tree, as a screen reader would; Escape is
a real key press.
"""

import tempfile
import time
import unittest
from pathlib import Path

import os

from accessibility import STATE_FOCUSED, STATE_SENSITIVE
from harness import (APP_PORT, APP_URL, GEOMETRY, INPUT, OTHER_PORT, OTHER_URL, App, AppTestCase, PageServer,
                     html_page, is_load, needs, needs_input, wait_until)

ORIGIN = APP_URL.rstrip("/")
# The site a question names for the test pages: the address, which has no
# registrable domain of its own.
SITE = "127.0.0.1"


def mock_capture_binary() -> str:
    """The program with the engine's stand-in camera and microphone (ctest sets it)."""
    binary = os.environ.get("ORVELIN_MOCK_CAPTURE_BIN")
    if not binary:
        raise RuntimeError("set ORVELIN_MOCK_CAPTURE_BIN to orvelin_mock_capture (ctest does)")
    return binary
QUESTION_TITLE = "Permission request"
# The test displays' screen, in pixels.
SCREEN = (1920, 1080)

# The pages' side of the test's commands: `onCommand(handle)` polls the page
# /command that the test sets ("<id> <command> [argument]") and calls
# handle(id, command, argument) once for each new id.
COMMANDS_JS = r"""
window.onCommand = function (handle) {
  const seen = {};
  setInterval(async () => {
    const answer = await fetch('/command', { cache: 'no-store' }).catch(() => null);
    if (!answer || !answer.ok) return;
    const [id, command, argument] = (await answer.text()).split(' ');
    if (seen[id]) return;
    seen[id] = true;
    handle(id, command, argument);
  }, 100);
};
"""

# Asks for the camera and the microphone when told to (the test sets the page
# /command; the page polls it), and reports what it got.
MEDIA_JS = COMMANDS_JS + r"""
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
window.screenState = async function (tag) {
  try {
    report({ tag, screenState: (await navigator.permissions.query({ name: 'display-capture' })).state });
  } catch (e) {
    report({ tag, screenState: e.name });
  }
};
onCommand((id, command, argument) => {
  if (command === 'ask') ask(id);
  else if (command === 'state') state(id);
  else if (command === 'screen-state') screenState(id);
  else if (command === 'leave') location.href = '/next';
  else if (command === 'go' && location.href !== argument) location.href = argument;
  else if (command === 'reload') location.reload();
});
// Sharing the screen and pointer lock may only be asked from a user
// gesture: a click on the page asks for what `clickAsks` names (the URL's
// query may name it: ?click=camera).
document.documentElement.style.height = '100%';
document.body.style.height = '100%';
window.clicks = 0;
window.clickAsks = new URLSearchParams(location.search).get('click') || 'screen';
document.addEventListener('click', async () => {
  const tag = window.clickAsks + (++window.clicks);
  if (window.clickAsks === 'pointer') {
    const done = (outcome) => report({ pointer: outcome, tag, locked: document.pointerLockElement !== null });
    document.addEventListener('pointerlockchange', () => done('change'), { once: true });
    document.addEventListener('pointerlockerror', () => done('error'), { once: true });
    try {
      const request = document.body.requestPointerLock();
      if (request && request.catch) request.catch(() => {});
    } catch (e) {
      done(e.name);
    }
    return;
  }
  try {
    const stream = window.clickAsks === 'camera'
      ? await navigator.mediaDevices.getUserMedia({ audio: true, video: true })
      : await navigator.mediaDevices.getDisplayMedia({ video: true });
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

    def takes_clicks(self, name: str) -> bool:
        return STATE_SENSITIVE in self.app.accessibility.states(self.buttons[name])

    def press(self, name: str) -> None:
        """Presses the button as a screen reader would, once it takes presses
        ("Allow" takes none in the question's first second)."""
        wait_until(lambda: self.takes_clicks(name), 10.0, what=f"{name} to take clicks")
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


class QuestionTestCase(AppTestCase):
    """A page on the media page's script, told what to do by commands, and
    the questions it makes the program ask."""
    report_timeout = 30.0

    def setUp(self):
        super().setUp()
        self.commands = 0
        self.server.set_page("/next", html_page(script=MEDIA_JS, title="Next page"))

    def command(self, command: str, servers=()) -> str:
        """Tells the page to do ``command`` (on the app's origin, and on those
        of ``servers``); returns the tag its report carries."""
        self.commands += 1
        tag = str(self.commands)
        for server in (self.server, *servers):
            server.set_page("/command", f"{tag} {command}", content_type="text/plain")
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


class PermissionTest(QuestionTestCase):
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
                self.assertIn(f"{SITE} wants to use your camera and microphone.", question.text)
                self.assertIn(ORIGIN, question.text.splitlines())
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
        # How the page goes -> what the test does, and the page that loads next.
        ways = {
            "navigation": (lambda app: self.command("leave"), "/next"),
            "reload": (lambda app: self.command("reload"), "/"),
            "its web process ends": (lambda app: app.kill_web_processes(), "/"),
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
    def test_sharing_the_screen_asks_every_time(self):
        app, window = self.launch_media_page()
        app.activate(window)
        # Allowed twice: asked twice, and never reported as granted.
        for click in (1, 2):
            app.click(window)
            question = self.wait_question(app)
            self.assertIn(f"{SITE} wants to share your screen.", question.text)
            question.press("Allow")
            self.assertEqual(self.media_report(f"screen{click}")["media"], "stream")
            # Never "granted". (This engine has no query for it at all: the
            # page's query fails with NotSupportedError.)
            tag = self.command("screen-state")
            self.assertIn(self.wait_report(lambda r: r.get("tag") == tag)["screenState"],
                          ("prompt", "NotSupportedError"))
        # A denial holds for the run.
        app.click(window)
        self.wait_question(app).press("Deny")
        self.assertEqual(self.media_report("screen3")["media"], "NotAllowedError")
        app.click(window)
        self.assertEqual(self.media_report("screen4")["media"], "NotAllowedError")
        self.assert_no_question(app)
        app.close(window)
        self.assert_clean_exit(app)

    @needs_input
    def test_allow_takes_no_click_in_the_questions_first_second(self):
        app, window = self.launch_media_page()
        tag = self.command("ask")
        question = self.wait_question(app)
        appeared = time.monotonic()
        dialog = wait_until(lambda: app.windows(QUESTION_TITLE), 10.0, what="the question's window")[0]
        self.assertFalse(question.takes_clicks("Allow"), "Allow takes clicks at once")
        x, y = app.on_screen(dialog, *app.accessibility.centre(question.buttons["Allow"]))

        def click_at(moment: float) -> float:
            """Clicks Allow ``moment`` s after the question appeared; returns
            when the button went down, in seconds after that."""
            time.sleep(max(0.0, appeared + moment - time.monotonic()))
            app.display.move_pointer(x, y)
            pressed = time.monotonic() - appeared
            app.display.mouse_button(1, True)
            app.display.mouse_button(1, False)
            return pressed

        pressed = click_at(0.2)
        if pressed > 0.6:
            # The question was on the screen a moment before the tree showed
            # it: a click this late may come after its second.
            self.skipTest(f"the machine was too busy to click early (at {pressed:.2f} s)")
        time.sleep(0.3)
        self.assertEqual(len(open_questions(app)), 1, "a click 0.2 s in answered the question")
        self.assertFalse(any(r.get("tag") == tag for r in self.server.reports()))
        wait_until(lambda: question.takes_clicks("Allow"), 10.0, what="Allow to take clicks")
        click_at(1.2)
        self.assertEqual(self.media_report(tag)["media"], "stream")
        app.close(window)
        self.assert_clean_exit(app)

    @needs_input
    def test_allow_holds_again_while_the_question_is_away_from_the_focus(self):
        app, window = self.launch_media_page()
        self.command("ask")
        question = self.wait_question(app)
        dialog = wait_until(lambda: app.windows(QUESTION_TITLE), 10.0, what="the question's window")[0]
        wait_until(lambda: question.takes_clicks("Allow"), 10.0, what="Allow to take clicks")
        # The question gets the focus (it does not take it when it appears),
        # and Allow still takes clicks: it has not lost the focus yet.
        app.activate(dialog)
        wait_until(lambda: question.takes_clicks("Allow"), 10.0, what="Allow to take clicks")
        app.activate(window)
        wait_until(lambda: not question.takes_clicks("Allow"), 10.0,
                   what="Allow to hold while the main window has the focus")
        app.activate(dialog)
        wait_until(lambda: question.takes_clicks("Allow"), 10.0,
                   what="Allow to take clicks again once the question is back in focus")
        app.close(window)
        self.assert_clean_exit(app)

    @needs_input
    def test_three_refusals_quiet_other_sites_but_never_the_application(self):
        # Three other origins in a row, each asking from a click, are asked and
        # denied; a fourth is denied without a question. The hosted
        # application's own page is still asked after them.
        other = self.enter(PageServer(OTHER_PORT))
        fourth = self.enter(PageServer(0))
        steps = [  # origin, its server, whether the person is asked
            (f"http://127.0.0.1:{OTHER_PORT}", other, True),
            (f"http://localhost:{APP_PORT}", self.server, True),
            (f"http://localhost:{OTHER_PORT}", other, True),
            (fourth.origin, fourth, False),
            (ORIGIN, self.server, True),
        ]
        page = html_page(script=MEDIA_JS)
        for server in (self.server, other, fourth):
            server.set_page("/asks", page)
        self.end_launches()
        app, window, _ = self.launch_loaded(page, binary=mock_capture_binary())
        for origin, server, asked in steps:
            url = f"{origin}/asks?click=camera"
            self.command(f"go {url}", servers=[other, fourth])
            self.wait_report(lambda r: is_load(r) and r["href"] == url, server=server,
                             what=f"the page on {origin}")
            if asked:
                # What the page learns from navigator.permissions.query().
                # (The engine reports "prompt" for the camera to a document
                # that no request of its own was denied to.)
                tag = self.command("state", servers=[other, fourth])
                state = self.wait_report(lambda r: r.get("tag") == tag and "states" in r, server=server)
                self.assertEqual(state["states"]["camera"], "prompt", origin)
            app.activate(window)
            app.click(window)
            if asked:
                question = self.wait_question(app)
                self.assertIn(origin, question.text.splitlines())
                question.press("Deny")
            else:
                self.assert_no_question(app)
            self.assertEqual(self.wait_report(lambda r: r.get("tag") == "camera1", server=server,
                                              what=f"the answer on {origin}")["media"], "NotAllowedError")
            tag = self.command("state", servers=[other, fourth])
            state = self.wait_report(lambda r: r.get("tag") == tag and "states" in r, server=server)
            self.assertEqual(state["states"]["camera"], "denied", origin)
        app.close(window)
        self.assert_clean_exit(app)

    def test_the_window_closes_while_a_question_waits(self):
        app, window = self.launch_media_page()
        tag = self.command("ask")
        self.wait_question(app)
        app.close(window)
        self.assert_clean_exit(app)
        self.assertFalse(any(r.get("tag") == tag and r.get("media") == "stream" for r in self.server.reports()))

    @needs_input
    def test_quitting_works_while_a_question_waits(self):
        app, window = self.launch_media_page()
        self.command("ask")
        self.wait_question(app)
        app.key(window, "ctrl+q")
        self.assert_clean_exit(app)

    @needs_input
    def test_pointer_lock_is_denied(self):
        self.end_launches()
        self.server.set_page("/pointer", html_page(script=MEDIA_JS))
        app, window, _ = self.launch_loaded(html_page(script=MEDIA_JS))
        self.command(f"go {APP_URL}pointer?click=pointer")
        self.wait_report(lambda r: is_load(r) and r["href"].endswith("click=pointer"), what="the page")
        app.activate(window)
        app.click(window)
        report = self.wait_report("pointer", what="the pointer lock's outcome")
        self.assertEqual((report["pointer"], report["locked"]), ("error", False))
        self.assert_no_question(app)
        app.close(window)
        self.assert_clean_exit(app)


# A form: the page asks for notifications on the first key pressed in it (a
# key press lets it ask), while the person goes on typing.
TYPING_BODY = '<input id="name"> <input id="next">'
TYPING_JS = COMMANDS_JS + r"""
const fields = { name: document.getElementById('name'), next: document.getElementById('next') };
fields.name.focus();
window.asked = 0;
document.addEventListener('keydown', async () => {
  if (window.asked++) return;
  report({ asked: await Notification.requestPermission() });
});
onCommand(async (id, command) => {
  if (command === 'fields')
    report({ tag: id, name: fields.name.value, next: fields.next.value });
  else if (command === 'state')
    report({ tag: id, state: (await navigator.permissions.query({ name: 'notifications' })).state });
});
"""
KEYBOARD_HINT = "To answer with the keyboard, press F6."


class TypingTest(QuestionTestCase):
    """Keys typed for the page never answer the question; the keyboard
    answers it once the person gives it the keyboard, as the question says."""

    def launch_form(self) -> tuple[App, object]:
        app, window, _ = self.launch_loaded(html_page(body=TYPING_BODY, script=TYPING_JS))
        app.activate(window)
        return app, window

    def focused(self, question: Question, name: str) -> bool:
        return STATE_FOCUSED in self.app_tree(question).states(question.buttons[name])

    @staticmethod
    def app_tree(question: Question):
        return question.app.accessibility

    def asked(self) -> list[str]:
        return [r["asked"] for r in self.server.reports() if "asked" in r]

    @needs_input
    def test_keys_typed_on_through_the_question_never_allow(self):
        app, window = self.launch_form()
        press = app.display.press
        press("S")
        question = self.wait_question(app)
        self.assertIn(KEYBOARD_HINT, question.text.splitlines())
        # On with the name, then to the next field as one does, then arrows
        # and Enter, each after a pause longer than Allow's second.
        for key in "mith":
            press(key)
        time.sleep(1.3)
        press("Tab")
        press("space")
        for key in ("Right", "Down", "Return"):
            time.sleep(1.3)
            press(key)
        time.sleep(1.5)
        self.assertNotIn("granted", self.asked())
        tag = self.command("fields")
        fields = self.wait_report(lambda r: r.get("tag") == tag, what="the fields' text")
        if not self.asked():
            # Still asked: the page kept the keyboard and got every key.
            self.assertEqual(fields["name"], "Smith")
            open_questions(app)[0].press("Deny")
        self.assertEqual(self.wait_report("asked", what="the answer")["asked"], "denied")
        app.close(window)
        self.assert_clean_exit(app)

    @needs_input
    def test_the_keyboard_alone_answers_as_the_question_says(self):
        app, window = self.launch_form()
        press = app.display.press
        press("a")
        question = self.wait_question(app)
        self.assertIn(KEYBOARD_HINT, question.text.splitlines())
        wait_until(lambda: question.takes_clicks("Allow"), 10.0, what="Allow to take clicks")
        press("F6")
        wait_until(lambda: self.focused(question, "Deny"), 10.0, what="the question to take the keyboard")
        wait_until(lambda: question.takes_clicks("Allow"), 10.0, what="Allow to take keys")
        press("Tab")
        wait_until(lambda: self.focused(question, "Allow"), 10.0, what="Tab to reach Allow")
        # Allow takes no key within a second of the last one...
        press("space")
        time.sleep(0.5)
        self.assertEqual(self.asked(), [])
        self.assertEqual(len(open_questions(app)), 1, "a key right after Tab answered the question")
        # ...and takes one after a pause.
        time.sleep(1.0)
        press("space")
        self.assertEqual(self.wait_report("asked", what="the answer")["asked"], "granted")
        tag = self.command("fields")
        self.assertEqual(self.wait_report(lambda r: r.get("tag") == tag)["name"], "a",
                         "F6, Tab and space reached the page")
        app.close(window)
        self.assert_clean_exit(app)

    @needs_input
    def test_a_click_on_the_question_gives_it_the_keyboard(self):
        app, window = self.launch_form()
        app.display.press("a")
        question = self.wait_question(app)
        dialog = wait_until(lambda: app.windows(QUESTION_TITLE), 10.0, what="the question's window")[0]
        tree = app.accessibility
        label = next(node for node in tree.descendants(question.node, 8)
                     if tree.role(node) == "label" and " wants to " in tree.name(node))
        app.display.move_pointer(*app.on_screen(dialog, *tree.centre(label)))
        app.display.mouse_button(1, True)
        app.display.mouse_button(1, False)
        wait_until(lambda: self.focused(question, "Deny"), 10.0, what="the question to take the keyboard")
        wait_until(lambda: question.takes_clicks("Allow"), 10.0, what="Allow to take keys")
        app.display.press("Tab")
        wait_until(lambda: self.focused(question, "Allow"), 10.0, what="Tab to reach Allow")
        time.sleep(1.2)
        app.display.press("space")
        self.assertEqual(self.wait_report("asked", what="the answer")["asked"], "granted")
        app.close(window)
        self.assert_clean_exit(app)


# A page of another origin in a frame of the app's page: it asks for the
# camera and microphone when told to, and for notifications on a click. Each
# frame reports under the name its address gives it.
FRAME_JS = COMMANDS_JS + r"""
const name = new URLSearchParams(location.search).get('name');
document.documentElement.style.height = '100%';
document.body.style.height = '100%';
document.addEventListener('click', async () => {
  report({ frame: name, notifications: await Notification.requestPermission() });
});
onCommand(async (id, command) => {
  if (command !== 'ask') return;
  try {
    const stream = await navigator.mediaDevices.getUserMedia({ audio: true, video: true });
    report({ frame: name, tag: id, media: 'stream' });
    stream.getTracks().forEach(t => t.stop());
  } catch (e) {
    report({ frame: name, tag: id, media: e.name });
  }
});
"""


class FrameTest(QuestionTestCase):
    """A frame of another origin in the app's page: the engine names no frame
    in its requests, so camera and microphone are asked for under the site
    of the page in the window, and only by a frame that page lets use them
    (allow="camera; microphone"); the engine denies a frame of another origin
    notifications without a question."""

    def launch_frames(self) -> tuple[App, object, PageServer]:
        other = self.enter(PageServer(OTHER_PORT))
        other.set_page("/frame", html_page(script=FRAME_JS, title="Frame"))
        style = "position:fixed;top:0;width:50%;height:100%;border:0"
        page = html_page(body=f'<iframe src="{OTHER_URL}frame?name=allowed" allow="camera; microphone" '
                              f'style="{style};left:0"></iframe>'
                              f'<iframe src="{OTHER_URL}frame?name=plain" style="{style};left:50%"></iframe>')
        app, window, _ = self.launch_loaded(page, binary=mock_capture_binary())
        for _ in range(2):
            self.wait_report(is_load, server=other, what="a frame's load")
        return app, window, other

    def test_camera_and_microphone_are_asked_for_under_the_windows_site(self):
        app, window, other = self.launch_frames()
        tag = self.command("ask", servers=[other])
        # The frame without the page's leave is refused by the engine, unasked.
        plain = self.wait_report(lambda r: r.get("frame") == "plain" and r.get("tag") == tag, server=other)
        self.assertEqual(plain["media"], "NotAllowedError")
        question = self.wait_question(app)
        lines = question.text.splitlines()
        self.assertIn(f"{SITE} wants to use your camera and microphone.", lines)
        self.assertIn(ORIGIN, lines)
        self.assertNotIn(OTHER_URL.rstrip("/"), question.text)
        question.press("Allow")
        allowed = self.wait_report(lambda r: r.get("frame") == "allowed" and r.get("tag") == tag, server=other)
        self.assertEqual(allowed["media"], "stream")
        app.close(window)
        self.assert_clean_exit(app)

    @needs(INPUT, GEOMETRY)
    def test_a_frame_of_another_origin_is_denied_notifications_unasked(self):
        app, window, other = self.launch_frames()
        app.activate(window)
        width = app.geometry(window).width
        # A click in each frame asks.
        for name, x in (("allowed", 0.25), ("plain", 0.75)):
            app.click(window, int(width * x), 200)
            report = self.wait_report(lambda r: r.get("frame") == name and "notifications" in r, server=other,
                                      what=f"the {name} frame's answer")
            self.assertEqual(report["notifications"], "denied")
        self.assert_no_question(app)
        app.close(window)
        self.assert_clean_exit(app)


# A host of 197 characters: what names the site is at its end.
LONG_HOST = ".".join(["a" * 60, "b" * 60, "c" * 55, "site-name", "localhost"])


class LongHostApp(App):
    """The program in a mount namespace of its own, where /etc/hosts also
    names LONG_HOST (for its engine's processes too, which it starts)."""

    def __init__(self, display, hosts: Path, **kwargs):
        binary = kwargs.pop("binary")
        super().__init__(display, binary="unshare", args=[
            "--mount", "--propagation", "private", "sh", "-c",
            'mount --bind "$0" /etc/hosts && exec "$1"', str(hosts), binary], **kwargs)


class LongHostTest(QuestionTestCase):
    def test_a_long_host_keeps_the_question_on_the_screen_and_its_site_in_view(self):
        hosts = Path(self.enter(tempfile.TemporaryDirectory(prefix="orvelin-hosts-"))) / "hosts"
        hosts.write_text(f"127.0.0.1 localhost {LONG_HOST}\n::1 localhost\n")
        url = f"http://{LONG_HOST}:{APP_PORT}/"
        self.server.set_page("/", html_page(script=MEDIA_JS + f"if (location.host === '127.0.0.1:{APP_PORT}') "
                                                              f"location.href = '{url}';"))
        app = self.enter(LongHostApp(self.display, hosts, binary=mock_capture_binary()))
        window = app.wait_window(self.window_timeout)
        self.wait_report(lambda r: is_load(r) and r["href"] == url, what="the page on the long host")
        tag = self.command("ask")
        question = self.wait_question(app)
        lines = question.text.splitlines()
        self.assertIn("site-name.localhost wants to use your camera and microphone.", lines)
        shown = [line for line in lines if line.startswith("http://")]
        self.assertEqual(len(shown), 1, question.text)
        self.assertTrue(shown[0].endswith(f"c.site-name.localhost:{APP_PORT}"), shown[0])
        self.assertLessEqual(len(shown[0]), 64)
        # The whole question fits on the screen.
        _, _, width, height = app.accessibility.extents(question.node)
        self.assertLessEqual(width, SCREEN[0], "the question is wider than the screen")
        self.assertLessEqual(height, SCREEN[1], "the question is taller than the screen")
        question.press("Deny")
        self.assertEqual(self.media_report(tag)["media"], "NotAllowedError")
        app.close(window)
        self.assert_clean_exit(app)


if __name__ == "__main__":
    unittest.main()
