"""When a page cannot be loaded: the program's own error pages, read through
the accessibility tree as a screen reader reads them; Try again, the
automatic retry, Back to Orvelin, the end of a crash loop; loads cancelled on
purpose that show nothing; and the application served over https under a
certificate authority of the test's own."""

import os
import re
import shutil
import socket
import ssl
import subprocess
import sys
import tempfile
import time
import unittest
from dataclasses import dataclass, field
from pathlib import Path
from typing import Optional

from harness import (APP_PORT, APP_URL, INPUT, OTHER_PORT, OTHER_URL, App, AppTestCase, PageServer,
                     html_page, is_load, needs, wait_until)

STATE_FOCUSED = 12


def own_network() -> bool:
    """Whether this process has a network of its own (tools/own_network.py),
    where the test may change routes and addresses."""
    try:
        names = [name for _, name in socket.if_nameindex()]
    except OSError:
        return False
    return names == ["lo"] and os.geteuid() == 0 and shutil.which("ip") is not None


def set_default_route(present: bool) -> None:
    """With no default route the system counts as offline (GNetworkMonitor)."""
    shown = subprocess.run(["ip", "route", "show", "default"], capture_output=True, text=True,
                           check=True).stdout.strip()
    if present and not shown:
        subprocess.run(["ip", "route", "add", "default", "dev", "lo"], check=True)
    elif not present and shown:
        subprocess.run(["ip", "route", "del", "default"], check=True)


def online() -> None:
    """A network as a laptop has one: a default route, and a second loopback
    address, without which glibc finds no IPv4 address for a name in
    /etc/hosts. Outside a network of its own a test leaves the network as it is."""
    if not own_network():
        return
    set_default_route(True)
    subprocess.run(["ip", "addr", "replace", "127.0.0.2/8", "dev", "lo"], check=True)


def figure(text: str) -> None:
    """A measured figure, for the test log."""
    sys.stderr.write(f"[figure] {text}\n")


@dataclass
class ErrorPageView:
    heading: str
    buttons: dict
    texts: list = field(default_factory=list)

    def text(self) -> str:
        return "\n".join(self.texts)


# Roles (AT-SPI's numbers: the engine's objects answer GetRoleName with nothing).
ROLE_PUSH_BUTTON = 43
ROLE_PARAGRAPH = 73
ROLE_HEADING = 83
ROLE_DOCUMENT_WEB = 95


def web_objects(tree, node, depth: int):
    """Every object below ``node`` down to ``depth`` levels, the web page's
    included: the web view is a socket into the web process, whose objects
    its GetChildren leaves out, so the children are taken one by one."""
    (count,) = tree._call(node, "org.freedesktop.DBus.Properties", "Get", "ss",
                          "org.a11y.atspi.Accessible", "ChildCount")
    for index in range(count):
        (child,) = tree._call(node, "org.a11y.atspi.Accessible", "GetChildAtIndex", "i", index)
        child = type(node)(*child)
        yield child
        if depth > 1:
            yield from web_objects(tree, child, depth - 1)


def read_error_page(app) -> Optional[ErrorPageView]:
    """The error page in the program's window as the accessibility tree has
    it: its heading, its buttons by name and its paragraphs (the page's
    alone, not the window frame's); None when the window shows no page with
    a Try again button."""
    tree = app.accessibility

    def role(node) -> int:
        return tree._call(node, "org.a11y.atspi.Accessible", "GetRole")[0]

    for window in app.accessible_windows("Orvelin"):
        heading, buttons, texts = None, {}, []
        try:
            documents = [n for n in web_objects(tree, window, 8) if role(n) == ROLE_DOCUMENT_WEB]
            for node in (n for document in documents for n in web_objects(tree, document, 6)):
                kind = role(node)
                if kind == ROLE_HEADING and heading is None:
                    heading = tree.name(node)
                elif kind == ROLE_PUSH_BUTTON:
                    buttons[tree.name(node)] = node
                elif kind == ROLE_PARAGRAPH:
                    (text,) = tree._call(node, "org.a11y.atspi.Text", "GetText", "ii", 0, -1)
                    texts.append(text)
        except (RuntimeError, OSError):
            continue  # replaced while it was read
        if "Try again" in buttons and heading:
            return ErrorPageView(heading, buttons, texts)
    return None


def wait_error_page(app, heading: Optional[str] = None, timeout: float = 30.0) -> ErrorPageView:
    def found():
        page = read_error_page(app)
        return page if page and (heading is None or page.heading == heading) else None
    return wait_until(found, timeout, interval=0.2,
                      what=f"the error page {heading!r}" if heading else "an error page")


def wait_countdown(app, seconds: int) -> int:
    """Waits until the page says it will try again in at least ``seconds``
    seconds (the first pauses are shorter: 2 s, then 4 s); returns what it says."""
    def countdown():
        page = read_error_page(app)
        for text in page.texts if page else []:
            found = re.search(r"will try again in (\d+) seconds?\.", text)
            if found and int(found.group(1)) >= seconds:
                return int(found.group(1))
        return None
    return wait_until(countdown, 40, interval=0.2, what=f"a countdown from {seconds} s or more")


def press(app, page: ErrorPageView, name: str) -> None:
    """Presses a button of the page as a screen reader does."""
    app.accessibility._call(page.buttons[name], "org.a11y.atspi.Action", "DoAction", "i", 0)


def click(app, window, page: ErrorPageView, name: str) -> None:
    """A real click on a button of the page."""
    x, y = app.on_screen(window, *app.accessibility.centre(page.buttons[name]))
    app.display.move_pointer(x, y)
    app.display.mouse_button(1, True)
    app.display.mouse_button(1, False)


class LoadFailureCase(AppTestCase):
    def setUp(self):
        online()
        super().setUp()


class HostDownAtLaunchTest(LoadFailureCase):
    def setUp(self):
        online()  # and no page server: the host is down until the test brings it up

    def test_the_app_appears_by_itself_once_its_host_is_up(self):
        app = self.enter(App(self.display))
        app.wait_window(self.window_timeout)
        page = wait_error_page(app, "127.0.0.1 refused to connect")
        self.assertEqual(set(page.buttons), {"Try again"}, "the app's own page offers no Back")
        self.assertIn(APP_URL, page.texts)
        self.assertIn("Could not connect to 127.0.0.1: Connection refused", page.texts)
        self.assertTrue(any(t.startswith("Orvelin will try again in ") or t == "Trying again\u2026"
                            for t in page.texts), page.texts)

        # The host comes up a few retries later, with no input from anyone.
        said = wait_countdown(app, 6)
        server = PageServer(APP_PORT)
        server.set_page("/", html_page(script="report({ history: history.length });"))
        up = time.monotonic()
        self.enter(server)
        report = server.wait_report_entry(is_load, timeout=40)
        figure(f"host up -> app shown: {report.time - up:.2f} s; the page had said it would try "
               f"again in {said} s")
        # Within the pause the page announced (and a margin for a loaded machine).
        self.assertLess(report.time - up, said + 5.0)
        self.assertEqual(server.wait_report("history")["history"], 1,
                         "the retries left entries in the history")
        self.assertIsNone(read_error_page(app))

    def test_offline_at_launch_the_app_loads_as_soon_as_the_network_is_back(self):
        if not own_network():
            self.skipTest("needs a network of its own to take the route away")
        set_default_route(False)
        self.addCleanup(set_default_route, True)
        app = self.enter(App(self.display))
        app.wait_window(self.window_timeout)
        page = wait_error_page(app, "You're offline")
        self.assertIn("Orvelin will load the app as soon as the connection is back.", page.texts)
        wait_countdown(app, 6)
        # The host is up already; what was missing is the network.
        server = self.enter(PageServer(APP_PORT))
        server.set_page("/", html_page())
        back = time.monotonic()
        set_default_route(True)
        report = server.wait_report_entry(is_load, timeout=20)
        figure(f"network back -> app shown: {report.time - back:.2f} s")
        self.assertLess(report.time - back, 4.0, "it waited for the timer, not the network")


class TryAgainTest(LoadFailureCase):
    """A link from the app to a site that is down, then back up."""

    PAGE = html_page(script=f"""
if (!sessionStorage.getItem('went')) {{
  sessionStorage.setItem('went', '1');
  addEventListener('load', () => setTimeout(() => {{ location.href = '{OTHER_URL}elsewhere'; }}, 50));
}}
addEventListener('pageshow', (event) => report({{ shown: location.href, persisted: event.persisted, loadId }}));""")

    def failed_link(self):
        app, window, load = self.launch_loaded(self.PAGE)
        page = wait_error_page(app, "127.0.0.1 refused to connect")
        self.assertEqual(set(page.buttons), {"Try again", "Back to Orvelin"})
        self.assertIn(f"{OTHER_URL}elsewhere", page.texts)
        self.assertFalse(any("will try again" in t for t in page.texts),
                         "another site's page retried by itself")
        return app, window, load, page

    @needs(INPUT)
    def test_try_again_by_click_and_by_key_loads_the_page_in_place_of_the_error(self):
        for action in ["click", "F5", "ctrl+r"]:
            with self.subTest(action=action):
                self.end_launches()
                app, window, _, page = self.failed_link()
                self.assertIn(STATE_FOCUSED, app.accessibility.states(page.buttons["Try again"]),
                              "Try again does not have the keyboard focus")
                with PageServer(OTHER_PORT) as other:
                    other.set_page("/elsewhere", html_page(
                        script="report({ history: history.length });"))
                    if action == "click":
                        click(app, window, page, "Try again")
                    else:
                        app.key(window, action)
                    self.assertEqual(other.wait_report(is_load)["href"], f"{OTHER_URL}elsewhere")
                    self.assertEqual(other.wait_report("history")["history"], 2,
                                     "the error page stayed in the history")
                wait_until(lambda: read_error_page(app) is None, 10, what="the error page to go")

    def test_back_to_orvelin_returns_to_the_app(self):
        app, window, load, page = self.failed_link()
        self.server.take_reports()
        press(app, page, "Back to Orvelin")
        shown = self.wait_report("shown", what="the app's page again")
        self.assertEqual(shown["shown"], APP_URL)
        wait_until(lambda: read_error_page(app) is None, 10, what="the error page to go")


class CrashLoopTest(LoadFailureCase):
    def test_a_page_that_ends_its_process_on_every_load_stops_after_the_second_quick_end(self):
        app, window, load = self.launch_loaded(html_page())
        loads = [load]
        # The page's process ends on every load: the first end reloads at
        # once, the second right after that reload shows the stopped page.
        for _ in range(2):
            app.wait_web_process()
            app.kill_web_processes()
            if len(loads) < 2:
                loads.append(self.wait_report(is_load, what="the reload after the first end"))
        page = wait_error_page(app, "This page stopped working")
        self.assertIn("crashed", page.text())
        self.assertEqual(set(page.buttons), {"Try again"})
        requests = len(self.server.requested("/"))
        time.sleep(3)
        self.assertEqual(len(self.server.requested("/")), requests, "it went on reloading")
        self.assertEqual(self.server.reports(), [])

        press(app, read_error_page(app), "Try again")
        again = self.wait_report(is_load, what="the load the person asked for")
        self.assertNotEqual(again["loadId"], loads[-1]["loadId"])
        self.assertEqual(again["href"], APP_URL)


class CancelledOnPurposeTest(LoadFailureCase):
    def test_download_new_window_and_204_show_nothing(self):
        self.server.set_page("/file.bin", b"\0" * 64, "application/octet-stream")
        self.server.set_page("/empty", b"", "text/plain", status=204)
        page = html_page(body='<a id="download" href="/file.bin" download="file.bin">file</a>',
                         script="""
addEventListener('load', () => {
  document.getElementById('download').click();
  setTimeout(() => { window.open('/popup'); }, 300);
  setTimeout(() => { location.href = '/empty'; }, 600);
  setTimeout(() => report({ still: loadId, href: location.href }), 2500);
});""")
        app, window, load = self.launch_loaded(page)
        still = self.wait_report("still", what="the page, still there")
        self.assertEqual(still["still"], load["loadId"])
        self.assertEqual(still["href"], APP_URL)
        self.server.wait_request("/empty")
        self.assertIsNone(read_error_page(app))
        self.assertEqual(app.visible_windows_of_process(), [window])


# --------------------------------------------------------------------------
# https, as in production
# --------------------------------------------------------------------------

APP_HOST = "app.orvelin.localhost"
OTHER_HOST = "other.orvelin.localhost"
SYSTEM_BUNDLE = Path("/etc/ssl/certs/ca-certificates.crt")


def openssl(*args: str, cwd: Path) -> None:
    subprocess.run(["openssl", *args], cwd=cwd, check=True, capture_output=True)


def make_authority(folder: Path, name: str) -> None:
    """<name>.key/.pem: a certificate authority; <name>-site.key/.pem: a
    certificate it made for both test hosts."""
    openssl("req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
            "-keyout", f"{name}.key", "-out", f"{name}.pem", "-days", "2",
            "-subj", f"/CN=Orvelin test authority {name}",
            "-addext", "basicConstraints=critical,CA:TRUE",
            "-addext", "keyUsage=critical,keyCertSign,cRLSign", cwd=folder)
    openssl("req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
            "-keyout", f"{name}-site.key", "-out", f"{name}-site.csr", "-subj", f"/CN={APP_HOST}",
            cwd=folder)
    (folder / f"{name}.ext").write_text(
        f"subjectAltName=DNS:{APP_HOST},DNS:{OTHER_HOST}\nbasicConstraints=CA:FALSE\n"
        "extendedKeyUsage=serverAuth\n")
    openssl("x509", "-req", "-in", f"{name}-site.csr", "-CA", f"{name}.pem", "-CAkey", f"{name}.key",
            "-CAcreateserial", "-out", f"{name}-site.pem", "-days", "2", "-extfile", f"{name}.ext",
            cwd=folder)


class HttpsPageServer(PageServer):
    """A PageServer that speaks TLS with the given certificate."""

    def __init__(self, port: int, host: str, certificate: Path, key: Path):
        super().__init__(port)
        self.name = host
        self.context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        self.context.load_cert_chain(certificate, key)

    @property
    def origin(self) -> str:
        return f"https://{self.name}:{self.port}"

    def _bind(self, server_class, handler_class):
        server = super()._bind(server_class, handler_class)
        # A failed handshake never reaches the handler: no request is recorded.
        server.socket = self.context.wrap_socket(server.socket, server_side=True)
        return server


class AppAt(App):
    """The program for an https application URL, in a mount namespace of its
    own where /etc/hosts names the test hosts and the system's certificate
    bundle also holds the test's authority (for the engine's processes too)."""

    def __init__(self, display, url: str, hosts: Path, bundle: Path, **kwargs):
        binary = os.environ.get("ORVELIN_APP_AT_BIN")
        if not binary:
            raise unittest.SkipTest("set ORVELIN_APP_AT_BIN to orvelin_app_at (ctest does)")
        super().__init__(display, binary="unshare", args=[
            "--mount", "--propagation", "private", "sh", "-c",
            'mount --bind "$0" /etc/hosts && mount --bind "$1" "$2" && exec "$3" "$4"',
            str(hosts), str(bundle), str(SYSTEM_BUNDLE), binary, url], **kwargs)


class HttpsTest(AppTestCase):
    @classmethod
    def setUpClass(cls):
        if not own_network():
            raise unittest.SkipTest("needs a network and mount namespace of its own (root)")
        if not shutil.which("openssl") or not SYSTEM_BUNDLE.exists():
            raise unittest.SkipTest("needs openssl and the system's certificate bundle")
        super().setUpClass()
        cls.folder_handle = tempfile.TemporaryDirectory(prefix="orvelin-tls-")
        cls.folder = Path(cls.folder_handle.name)
        make_authority(cls.folder, "trusted")
        make_authority(cls.folder, "unknown")
        (cls.folder / "bundle.crt").write_bytes(SYSTEM_BUNDLE.read_bytes() + b"\n" +
                                                (cls.folder / "trusted.pem").read_bytes())
        (cls.folder / "hosts").write_text(
            f"127.0.0.1 localhost {APP_HOST} {OTHER_HOST}\n::1 localhost\n")

    @classmethod
    def tearDownClass(cls):
        super().tearDownClass()
        cls.folder_handle.cleanup()

    def setUp(self):
        online()  # the servers are the test's own

    def serve(self, port: int, host: str, authority: str) -> HttpsPageServer:
        return self.enter(HttpsPageServer(port, host, self.folder / f"{authority}-site.pem",
                                          self.folder / f"{authority}-site.key"))

    def launch_https(self) -> App:
        app = self.enter(AppAt(self.display, f"https://{APP_HOST}:{APP_PORT}/",
                               self.folder / "hosts", self.folder / "bundle.crt"))
        app.wait_window(self.window_timeout)
        return app

    def test_the_app_over_https_makes_bridge_calls(self):
        server = self.serve(APP_PORT, APP_HOST, "trusted")
        server.set_page("/", html_page(script="""
addEventListener('load', async () => {
  const I = window.__BRIDGE_INTERNALS__;
  const answers = {};
  for (const cmd of ['plugin:app|name', 'plugin:app|version', 'plugin:window|title'])
    answers[cmd] = await I.invoke(cmd).then(ok => ({ ok }), err => ({ err }));
  report({ answers, secure: isSecureContext, href: location.href });
});"""), headers={"Content-Security-Policy": "default-src 'self' 'unsafe-inline'"})
        self.launch_https()
        result = server.wait_report("answers", timeout=30)
        self.assertEqual(result["href"], f"https://{APP_HOST}:{APP_PORT}/")
        self.assertTrue(result["secure"])
        self.assertEqual(result["answers"], {"plugin:app|name": {"ok": "Orvelin"},
                                             "plugin:app|version": {"ok": "0.34.24"},
                                             "plugin:window|title": {"ok": "Orvelin"}})

    def test_an_untrusted_certificate_on_the_app_host_is_an_error_page_with_no_way_past(self):
        server = self.serve(APP_PORT, APP_HOST, "unknown")
        server.set_page("/", html_page())
        app = self.launch_https()
        page = wait_error_page(app, "This connection is not private")
        self.assertEqual(set(page.buttons), {"Try again"}, "a way past the certificate")
        self.assertIn("sign in to it in a web browser", page.text())
        self.assertIn("not from an authority this computer trusts", page.text())
        self.assertFalse(any("will try again" in t for t in page.texts))
        press(app, page, "Try again")  # the same refusal again
        time.sleep(2)
        page = wait_error_page(app, "This connection is not private")
        self.assertEqual(server.requests, [], "a request reached the host")

    def test_an_untrusted_certificate_on_a_linked_host_leaves_a_way_back_to_the_app(self):
        server = self.serve(APP_PORT, APP_HOST, "trusted")
        other = self.serve(OTHER_PORT, OTHER_HOST, "unknown")
        other.set_page("/", html_page())
        server.set_page("/", html_page(script=f"""
if (!sessionStorage.getItem('went')) {{
  sessionStorage.setItem('went', '1');
  addEventListener('load', () => setTimeout(() => {{
    location.href = 'https://{OTHER_HOST}:{OTHER_PORT}/'; }}, 50));
}}
addEventListener('pageshow', () => report({{ shown: location.href }}));"""))
        app = self.launch_https()
        server.wait_report("shown", timeout=30)
        page = wait_error_page(app, "This connection is not private")
        self.assertEqual(set(page.buttons), {"Try again", "Back to Orvelin"})
        self.assertNotIn("sign in to it in a web browser", page.text())
        self.assertEqual(other.requests, [], "a request reached the linked host")
        press(app, page, "Back to Orvelin")
        self.assertEqual(server.wait_report("shown")["shown"], f"https://{APP_HOST}:{APP_PORT}/")
        wait_until(lambda: read_error_page(app) is None, 10, what="the error page to go")


if __name__ == "__main__":
    unittest.main()
