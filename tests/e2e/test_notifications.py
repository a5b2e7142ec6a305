"""Notifications: a page asks, the person allows, and what the page shows
reaches the desktop's notification service with the application's name. A
click on it runs the page's click handler and brings the window forward; the
page's close() withdraws it.

A stand-in service (tools/notification_service.py) owns
org.freedesktop.Notifications on the test's private session bus and reports
every call; it also plays the person clicking.
"""

import json
import queue
import subprocess
import threading
import time
import unittest
from pathlib import Path

from harness import (APP_URL, OTHER_PORT, OTHER_URL, AppTestCase, PageServer, html_page, is_load,
                     needs_input, wait_until)
from test_permissions import open_questions

from sessions.base import MINIMIZE

HERE = Path(__file__).resolve().parent
ORIGIN = APP_URL.rstrip("/")
APPLICATION_NAME = "Orvelin"
IDENTIFIER = "io.qel.orvelin"  # the build's default, which the tests use

# The engine lets a page ask only from a user gesture: a click on the page asks.
NOTIFY_JS = r"""
window.seen = {};
window.shown = {};
window.asked = 0;
document.documentElement.style.height = '100%';
document.body.style.height = '100%';
document.addEventListener('click', async () => {
  const tag = 'ask' + (++window.asked);
  report({ tag, permission: await Notification.requestPermission() });
});
setInterval(async () => {
  const answer = await fetch('/command', { cache: 'no-store' }).catch(() => null);
  if (!answer || !answer.ok) return;
  const [id, command, title] = (await answer.text()).split(' ');
  if (window.seen[id]) return;
  window.seen[id] = true;
  if (command === 'go' && location.href !== title) {
    location.href = title;
  } else if (command === 'show') {
    const n = new Notification(title, { body: 'Body of ' + title + (window.bodyEnd || '') });
    n.onshow = () => report({ tag: id, shown: title });
    n.onclick = () => report({ clicked: title });
    n.onclose = () => report({ closedOnDesktop: title });
    window.shown[title] = n;
  } else if (command === 'burst') {
    for (let i = 0; i < Number(title); i++) {
      const n = new Notification('Burst' + i);
      n.onclose = () => report({ closedOnDesktop: 'Burst' + i });
    }
  } else if (command === 'close') {
    window.shown[title].close();
    report({ tag: id, closed: title });
  }
}, 100);
"""


class NotificationService:
    """The stand-in service on the display's session bus."""

    def __init__(self, display, body_markup: bool = False, body: bool = True):
        self.process = subprocess.Popen(
            ["/usr/bin/python3", str(HERE / "tools" / "notification_service.py")]
            + (["--body-markup"] if body_markup else []) + ([] if body else ["--no-body"]),
            env=display.env(), stdin=subprocess.PIPE, stdout=subprocess.PIPE,
            stderr=subprocess.DEVNULL, text=True)
        self.records: "queue.Queue[dict]" = queue.Queue()
        threading.Thread(target=self._read, daemon=True).start()
        self.wait(lambda r: r.get("ready"), "the service to own its name")

    def _read(self):
        for line in self.process.stdout:
            self.records.put(json.loads(line))

    def wait(self, match, what: str, timeout: float = 20.0) -> dict:
        deadline = time.monotonic() + timeout
        passed = []
        while True:
            try:
                record = self.records.get(timeout=max(0.0, deadline - time.monotonic()))
            except queue.Empty:
                raise TimeoutError(f"the notification service never saw {what} "
                                   f"(it saw {passed})") from None
            if match(record):
                return record
            passed.append(record)

    def click(self, number: int) -> None:
        self.process.stdin.write(json.dumps({"invoke": number, "action": "default"}) + "\n")
        self.process.stdin.flush()

    def stop(self):
        self.process.stdin.close()
        try:
            self.process.wait(5)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait(5)
        self.process.stdout.close()


class NotificationTest(AppTestCase):
    report_timeout = 30.0

    body_markup = False
    # Whether the service shows a notification's body.
    body = True

    def setUp(self):
        super().setUp()
        self.service = NotificationService(self.display, body_markup=self.body_markup, body=self.body)
        self.addCleanup(self.service.stop)
        self.commands = 0
        self.servers = [self.server]

    def command(self, *words: str) -> str:
        self.commands += 1
        tag = str(self.commands)
        for server in self.servers:
            server.set_page("/command", " ".join([tag, *words]), content_type="text/plain")
        return tag

    def allow(self, app, window, server=None) -> None:
        """Clicks the page, which asks; allows."""
        tag = self.ask(app, window)
        question = wait_until(lambda: open_questions(app), 20.0, interval=0.2,
                              what="the notification question")[0]
        question.press("Allow")
        self.assertEqual(self.wait_report(lambda r: r.get("tag") == tag, server=server)["permission"],
                         "granted")

    def ask(self, app, window) -> str:
        """Clicks the page, which asks; returns the tag of its report."""
        self.asked = getattr(self, "asked", 0) + 1
        app.activate(window)
        app.click(window)
        return f"ask{self.asked}"

    @needs_input
    def test_allowed_notifications_reach_the_desktop_and_come_back(self):
        app, window, _ = self.launch_loaded(html_page(script=NOTIFY_JS))
        tag = self.ask(app, window)
        question = wait_until(lambda: open_questions(app), 20.0, interval=0.2,
                              what="the notification question")[0]
        self.assertIn("127.0.0.1 wants to show notifications.", question.text)
        question.press("Allow")
        self.assertEqual(self.wait_report(lambda r: r.get("tag") == tag)["permission"], "granted")

        tag = self.command("show", "First")
        notify = self.service.wait(lambda r: r.get("call") == "Notify", "Notify")
        self.assertEqual((notify["summary"], notify["body"], notify["app_name"]),
                         ("First", "Body of First", APPLICATION_NAME))
        # The desktop takes the icon from the launcher entry this names.
        self.assertEqual(notify["hints"].get("desktop-entry"), IDENTIFIER)
        self.wait_report(lambda r: r.get("tag") == tag, what="the notification's show event")

        # The person clicks it while the window is out of sight.
        if app.display.can(MINIMIZE):
            app.send_away(window)
            wait_until(lambda: not app.geometry(window).viewable, 10.0, what="the window to hide")
        self.service.click(notify["id"])
        self.assertEqual(self.wait_report("clicked")["clicked"], "First")
        # The desktop closes it after the click: so does the page.
        self.assertEqual(self.wait_report("closedOnDesktop")["closedOnDesktop"], "First")
        if app.display.can(MINIMIZE):
            wait_until(lambda: app.geometry(window).viewable, 10.0, what="the window to come back")

        # The page withdraws the next one itself.
        self.command("show", "Second")
        second = self.service.wait(lambda r: r.get("call") == "Notify", "the second Notify")
        self.command("close", "Second")
        closed = self.service.wait(lambda r: r.get("call") == "CloseNotification",
                                   "CloseNotification")
        self.assertEqual(closed["id"], second["id"])

        app.close(window)
        self.assert_clean_exit(app)

    @needs_input
    def test_a_denied_page_shows_nothing(self):
        app, window, _ = self.launch_loaded(html_page(script=NOTIFY_JS))
        tag = self.ask(app, window)
        wait_until(lambda: open_questions(app), 20.0, interval=0.2,
                   what="the notification question")[0].press("Deny")
        self.assertEqual(self.wait_report(lambda r: r.get("tag") == tag)["permission"], "denied")
        self.command("show", "Unwanted")
        # Asked again: denied without a question; nothing reaches the desktop.
        tag = self.ask(app, window)
        self.assertEqual(self.wait_report(lambda r: r.get("tag") == tag)["permission"], "denied")
        self.assertEqual(open_questions(app), [])
        with self.assertRaises(TimeoutError):
            self.service.wait(lambda r: r.get("call") == "Notify", "Notify", timeout=2.0)
        app.close(window)
        self.assert_clean_exit(app)


class BurstTest(NotificationTest):
    @needs_input
    def test_a_page_shows_ten_a_minute(self):
        app, window, _ = self.launch_loaded(html_page(script=NOTIFY_JS))
        self.allow(app, window)
        self.command("burst", "12")
        shown = [self.service.wait(lambda r: r.get("call") == "Notify", f"Notify {n}")["summary"]
                 for n in range(10)]
        self.assertEqual(shown, [f"Burst{n}" for n in range(10)])
        # The two past the limit are closed for the page, and never reach the desktop.
        closed = {self.wait_report("closedOnDesktop")["closedOnDesktop"] for _ in range(2)}
        self.assertEqual(closed, {"Burst10", "Burst11"})
        with self.assertRaises(TimeoutError):
            self.service.wait(lambda r: r.get("call") == "Notify", "an eleventh Notify", timeout=2.0)
        app.close(window)
        self.assert_clean_exit(app)

    test_allowed_notifications_reach_the_desktop_and_come_back = None
    test_a_denied_page_shows_nothing = None


class WithoutServiceTest(AppTestCase):
    report_timeout = 30.0

    @needs_input
    def test_without_a_notification_service_nothing_is_kept(self):
        # The session bus has no notification service: the page hears its
        # notification closed, and the program keeps nothing of it.
        app, window, _ = self.launch_loaded(html_page(script=NOTIFY_JS))
        app.activate(window)
        app.click(window)
        wait_until(lambda: open_questions(app), 20.0, interval=0.2, what="the notification question")[0].press("Allow")
        self.assertEqual(self.wait_report("permission")["permission"], "granted")
        self.server.set_page("/command", "1 show Nobody", content_type="text/plain")
        self.assertEqual(self.wait_report("closedOnDesktop")["closedOnDesktop"], "Nobody")
        app.close(window)
        self.assert_clean_exit(app)


class ForeignNotificationTest(NotificationTest):
    """A notification of another origin than the application's names its
    site in the summary and its origin in the body; its text stays plain on
    a service that renders markup."""

    body_markup = True

    @needs_input
    def test_another_origins_notification_names_it(self):
        other = self.enter(PageServer(OTHER_PORT))
        self.servers.append(other)
        page = html_page(script=NOTIFY_JS + "window.bodyEnd = ' <b>now</b> & then';")
        other.set_page("/", page)
        app, window, _ = self.launch_loaded(page)
        # The application's own first, then the other origin's.
        for server, origin in ((self.server, None), (other, OTHER_URL.rstrip("/"))):
            if origin:
                self.command("go", OTHER_URL)
                self.wait_report(lambda r: is_load(r) and r["href"] == OTHER_URL, server=server,
                                 what="the other origin's page")
                self.asked = 0  # the new page counts its own
            self.allow(app, window, server)
            self.command("show", "Expired")
            notify = self.service.wait(lambda r: r.get("call") == "Notify", "Notify")
            plain_body = "Body of Expired &lt;b&gt;now&lt;/b&gt; &amp; then"
            self.assertEqual(notify["body"], f"{origin}\n{plain_body}" if origin else plain_body)
            self.assertEqual((notify["summary"], notify["app_name"]),
                             ("127.0.0.1: Expired" if origin else "Expired", APPLICATION_NAME))
        app.close(window)
        self.assert_clean_exit(app)

    # The base class's tests run once, on a service without markup.
    test_allowed_notifications_reach_the_desktop_and_come_back = None
    test_a_denied_page_shows_nothing = None


# A title that a right-to-left override would show as "Update.exe" read
# backwards, and characters that a desktop could take as commands.
DRESSED_TITLE = "Update\u202etxt.exe\u0007"


class DressedUpNotificationTest(NotificationTest):
    """A notification of another origin cannot dress up as the application's:
    its site leads the summary, whatever its title holds, on a service that
    shows a body (which also names the origin)."""

    @needs_input
    def test_a_title_with_a_direction_override_names_its_site(self):
        other = self.enter(PageServer(OTHER_PORT))
        self.servers.append(other)
        page = html_page(script=NOTIFY_JS)
        other.set_page("/", page)
        app, window, _ = self.launch_loaded(page)
        self.command("go", OTHER_URL)
        self.wait_report(lambda r: is_load(r) and r["href"] == OTHER_URL, server=other,
                         what="the other origin's page")
        self.asked = 0
        self.allow(app, window, other)
        self.command("show", DRESSED_TITLE)
        notify = self.service.wait(lambda r: r.get("call") == "Notify", "Notify")
        self.assertEqual((notify["summary"], notify["app_name"]),
                         ("127.0.0.1: Updatetxt.exe", APPLICATION_NAME))
        self.assertEqual(notify["body"], f"{OTHER_URL.rstrip('/')}\nBody of Updatetxt.exe" if self.body else "")
        app.close(window)
        self.assert_clean_exit(app)

    test_allowed_notifications_reach_the_desktop_and_come_back = None
    test_a_denied_page_shows_nothing = None


class DressedUpSummaryOnlyTest(DressedUpNotificationTest):
    """The same on a service that shows the summary alone: no body is sent."""

    body = False


if __name__ == "__main__":
    unittest.main()
