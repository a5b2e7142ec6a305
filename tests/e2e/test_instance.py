"""One instance per user, and a home the engine cannot write to.

A second launch while the program runs hands over to the running instance,
whose window comes forward, and ends with status 0 without a window of its
own; the website data is never used by two processes. A launch that can
neither reach the running instance nor have the data to itself, or whose home
the engine cannot write to, ends with a report and status 101, leaving
nothing running.
"""

import contextlib
import os
import signal
import subprocess
import tempfile
import time
import unittest
from pathlib import Path

from harness import (App, AppTestCase, default_binary, descendants, html_page, is_load, wait_until,
                     x11_only)

from sessions.base import MINIMIZE

IDENTIFIER = "io.qel.orvelin"
FATAL_STATUS = 101

# Each launch counts itself in localStorage and adds one key; the load report
# carries every key and value the page found.
COUNTING_PAGE = html_page(script="""
const launch = Number(localStorage.getItem('launches') || 0) + 1;
localStorage.setItem('launches', String(launch));
localStorage.setItem('key' + launch, 'value of launch ' + launch);
const stored = {};
for (let i = 0; i < localStorage.length; i++) {
  const key = localStorage.key(i);
  stored[key] = localStorage.getItem(key);
}
report({launch, stored});
""")


def stored_after(launches: int) -> dict:
    """What the page finds in localStorage after `launches` launches."""
    stored = {f"key{n}": f"value of launch {n}" for n in range(1, launches + 1)}
    stored["launches"] = str(launches)
    return stored


def processes_with_home(home: Path) -> list:
    """Processes whose environment names `home` as HOME: the program's and
    every helper of its engine, which inherit it."""
    needle = f"HOME={home}".encode()
    found = []
    for entry in Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        try:
            environ = (entry / "environ").read_bytes()
        except OSError:
            continue
        if needle in environ.split(b"\0"):
            found.append(int(entry.name))
    return found


def file_names(root: Path) -> set:
    return {str(path.relative_to(root)) for path in root.rglob("*")}


def mount(*args: str) -> None:
    subprocess.run(["mount", *args], check=True, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                   timeout=30)


def umount(path: Path) -> None:
    subprocess.run(["umount", "-l", str(path)], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                   timeout=30)


def can_mount() -> bool:
    with tempfile.TemporaryDirectory(prefix="orvelin-mount-check-") as path:
        try:
            mount("-t", "tmpfs", "-o", "size=64k", "tmpfs", path)
        except (OSError, subprocess.SubprocessError):
            return False
        umount(Path(path))
        return True


def assert_nothing_left(test: unittest.TestCase, home: Path) -> None:
    """No process of `home` runs: helpers still going away get a moment."""
    try:
        wait_until(lambda: not processes_with_home(home), 5, what="no process of the home")
    except TimeoutError:
        names = {}
        for pid in processes_with_home(home):
            with contextlib.suppress(OSError):
                names[pid] = Path(f"/proc/{pid}/comm").read_text().strip()
        test.fail(f"processes left behind: {names}")


def assert_start_refused(test: unittest.TestCase, app: App, *reasons: str) -> None:
    """Status 101 with a report naming each of `reasons` (and no window of
    its own, which only a launch alone on the display can tell)."""
    try:
        status = app.wait_exit(20)
    except TimeoutError:
        test.fail("the launch did not end")
    stderr = app.stderr
    test.assertEqual(status, FATAL_STATUS, f"stderr: {stderr!r}")
    test.assertIn("stopped Orvelin", stderr)
    for reason in reasons:
        test.assertIn(reason, stderr)
    test.assertEqual(app.stdout, "")


class ReadyHomeApp(App):
    """The program on a home whose directories the test made before making it
    read-only: the harness's own set-up would have to write there."""

    @staticmethod
    def make_home(home: Path) -> dict:
        return {"HOME": str(home), "XDG_CONFIG_HOME": str(home / ".config"),
                "XDG_DATA_HOME": str(home / ".local" / "share"),
                "XDG_CACHE_HOME": str(home / ".cache"),
                "XDG_STATE_HOME": str(home / ".local" / "state"),
                "XDG_RUNTIME_DIR": str(home / "runtime"), "TMPDIR": str(home / "tmp")}


class InstanceTest(AppTestCase):
    def setUp(self):
        super().setUp()
        self.server.set_page("/", COUNTING_PAGE)
        self.home = Path(self.enter(tempfile.TemporaryDirectory(prefix="orvelin-shared-home-",
                                                                ignore_cleanup_errors=True)))
        self.data = self.home / ".local" / "share" / IDENTIFIER

    def start(self, **kwargs) -> App:
        return self.enter(App(self.display, home=self.home, **kwargs))

    def start_loaded(self, launch: int, **kwargs):
        """Starts the program on the shared home; returns it, its window and
        what its page found in localStorage, checked against `launch`."""
        app = self.start(**kwargs)
        window = app.wait_window(self.window_timeout)
        report = self.wait_report("launch", what=f"the count of launch {launch}")
        self.wait_report(is_load, what=f"the load report of launch {launch}")
        self.assertEqual(report["launch"], launch, f"localStorage: {report['stored']}")
        self.assertEqual(report["stored"], stored_after(launch))
        return app, window

    def assert_failed_start(self, app: App, *reasons: str) -> None:
        assert_start_refused(self, app, *reasons)

    def test_a_second_launch_brings_the_running_window_forward_and_ends(self):
        first, window = self.start_loaded(1)
        if self.display.can(MINIMIZE):
            # Minimised first: the reopen must restore it, not only raise it.
            first.send_away(window)
            wait_until(lambda: not first.geometry(window).viewable, 10,
                       what="the window to be minimised")

        started = time.monotonic()
        second = self.start()
        status = second.wait_exit(10)
        self.assertEqual(status, 0, f"stderr: {second.stderr!r}")
        self.assertLess(time.monotonic() - started, 8, "the second launch took long to hand over")
        self.assertEqual((second.stdout, second.stderr), ("", ""))

        if self.display.can(MINIMIZE):
            wait_until(lambda: first.geometry(window).viewable, 10,
                       what="the minimised window to come back")
            self.assertEqual(first.windows(), [window], "one window, the first instance's")
        # The second launch loaded nothing: one page load, from the first.
        time.sleep(1.0)
        self.assertEqual(len(self.server.requested("/")), 1)
        self.assertEqual(self.server.reports(), [])
        self.assertTrue(first.running())
        # No process of the home but the first and its engine's helpers.
        self.assertLessEqual(set(processes_with_home(self.home)), {first.pid, *descendants(first.pid)})

        first.close(window)
        self.assert_clean_exit(first)
        assert_nothing_left(self, self.home)
        # Nothing stored was lost: a third launch finds both earlier keys.
        third, window = self.start_loaded(2)
        third.close(window)
        self.assert_clean_exit(third)

    def test_a_killed_instance_does_not_keep_the_next_one_out(self):
        first, _ = self.start_loaded(1)
        first.kill_signal(signal.SIGKILL)
        self.assertEqual(first.wait_exit(10), -signal.SIGKILL)
        assert_nothing_left(self, self.home)
        # Its engine's helpers end with it; what they had not yet written is
        # the engine's to lose, so only the start of the next launch counts.
        second = self.start()
        window = second.wait_window(self.window_timeout)
        self.wait_report("launch", what="the load report after a killed instance")
        second.close(window)
        self.assert_clean_exit(second)

    def test_without_a_session_bus_a_second_launch_reports_and_leaves_the_first_alone(self):
        first, window = self.start_loaded(1)
        time.sleep(1.0)  # the engine writes what the page stored
        before = file_names(self.data)

        second = self.start(env={"DBUS_SESSION_BUS_ADDRESS": "unix:path=/nonexistent"})
        self.assert_failed_start(second, "another instance", str(self.data))
        self.assertTrue(first.running())
        self.assertEqual(file_names(self.data), before)
        self.assertEqual(len(self.server.requested("/")), 1)

        first.close(window)
        self.assert_clean_exit(first)
        assert_nothing_left(self, self.home)
        third, window = self.start_loaded(2)
        third.close(window)
        self.assert_clean_exit(third)


@unittest.skipUnless(os.geteuid() == 0 and can_mount(), "needs to mount file systems (root)")
class UnwritableHomeTest(AppTestCase):
    """A home on a file system that is full or mounted read-only."""

    @contextlib.contextmanager
    def full_folder(self, prepare=None):
        """A folder on a small file system filled to the last block."""
        with tempfile.TemporaryDirectory(prefix="orvelin-full-") as path:
            folder = Path(path)
            mount("-t", "tmpfs", "-o", "size=1m,mode=0700", "tmpfs", str(folder))
            try:
                if prepare:
                    prepare(folder)
                # Unbuffered: the write that finds the file system full raises.
                with open(folder / "filler", "wb", buffering=0) as filler:
                    with contextlib.suppress(OSError):
                        while True:
                            filler.write(b"\0" * 4096)
                yield folder
            finally:
                umount(folder)

    @contextlib.contextmanager
    def full_home(self):
        with self.full_folder(App.make_home) as home:
            yield home, {}, home / ".local" / "share" / IDENTIFIER

    @contextlib.contextmanager
    def full_runtime_folder(self):
        """Only the session's runtime folder is full: there the engine's sandbox
        writes first, and used to die with a trap."""
        with tempfile.TemporaryDirectory(prefix="orvelin-home-") as home, \
                self.full_folder() as runtime:
            App.make_home(Path(home))
            yield Path(home), {"XDG_RUNTIME_DIR": str(runtime)}, runtime

    @contextlib.contextmanager
    def read_only_home(self, with_folders: bool):
        with tempfile.TemporaryDirectory(prefix="orvelin-ro-home-") as path:
            home = Path(path)
            App.make_home(home)
            if with_folders:
                (home / ".local" / "share" / IDENTIFIER).mkdir(parents=True)
                (home / ".cache" / IDENTIFIER).mkdir(parents=True)
            mount("--bind", str(home), str(home))
            try:
                mount("-o", "remount,bind,ro", str(home))
                yield home, {}, home / ".local" / "share" / IDENTIFIER
            finally:
                umount(home)

    def test_a_home_the_engine_cannot_write_to_ends_start_up_with_a_report(self):
        # The home -> what the report names, besides the folder.
        cases = {
            "full": (self.full_home, ["website data folder", "No space left on device"]),
            "runtime folder full": (self.full_runtime_folder,
                                    ["cannot write in the runtime folder", "No space left on device"]),
            "read-only": (lambda: self.read_only_home(False),
                          ["cannot create the website data folder", "Read-only file system"]),
            "read-only, folders made before": (lambda: self.read_only_home(True),
                                               ["cannot write in the website data folder",
                                                "Read-only file system"]),
        }
        for name, (make, reasons) in cases.items():
            with self.subTest(home=name), make() as (home, env, folder):
                with ReadyHomeApp(self.display, home=home, env=env) as app:
                    assert_start_refused(self, app, *reasons, str(folder))
                    self.assertEqual(app.windows(), [])
                assert_nothing_left(self, home)
                self.assertEqual(self.server.requested("/"), [])



# A user id that the user database does not know.
UNLISTED_ID = 54321


class HomelessApp(App):
    """The program as a user with no home: no HOME, no XDG folders, and (run
    through setpriv as UNLISTED_ID) no entry in the user database."""

    def __init__(self, display, **kwargs):
        super().__init__(display, binary="setpriv",
                         args=[f"--reuid={UNLISTED_ID}", f"--regid={UNLISTED_ID}", "--clear-groups",
                               kwargs.pop("binary", None) or default_binary()], **kwargs)

    def environment(self) -> dict:
        env = super().environment()
        for key in ("HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME"):
            env.pop(key, None)
        return env


class ForeignFolderTest(AppTestCase):
    """Website data and caches live in folders that are the user's alone."""

    def assert_refused(self, app: App, *reasons: str) -> None:
        assert_start_refused(self, app, *reasons)
        self.assertEqual(app.windows(), [])
        self.assertEqual(self.server.requested("/"), [])

    def test_a_folder_another_user_owns_or_may_write_in_is_refused(self):
        # The folder and what is done to it -> how the report says why.
        cases = {
            "data folder of another user": (
                "data", lambda path: os.chown(path, 65534, 65534), "it belongs to another user"),
            "data folder anyone may write in": (
                "data", lambda path: os.chmod(path, 0o777), "other users can write in it"),
            "cache folder its group may write in": (
                "cache", lambda path: os.chmod(path, 0o770), "other users can write in it"),
            # The folders on the way from the home folder count too.
            "data folder in a folder anyone may write in": (
                "data", lambda path: os.chmod(path.parent, 0o777),
                lambda path: f"other users can write in the folder {path.parent}"),
            "cache folder in a folder of another user": (
                "cache", lambda path: os.chown(path.parent, 65534, 65534),
                lambda path: f"the folder {path.parent} belongs to another user"),
        }
        for name, (which, spoil, reason) in cases.items():
            with self.subTest(folder=name), tempfile.TemporaryDirectory(prefix="orvelin-home-") as home:
                home = Path(home)
                App.make_home(home)
                folder = home / (".local/share" if which == "data" else ".cache") / IDENTIFIER
                folder.mkdir(mode=0o700)
                spoil(folder)
                if callable(reason):
                    reason = reason(folder)
                with App(self.display, home=home) as app:
                    self.assert_refused(app, f"cannot use the website {which} folder {folder}: {reason}")
                assert_nothing_left(self, home)

    # Another user reaches the test's display only on X11: a Wayland
    # compositor's socket is in the test user's private runtime folder.
    @x11_only
    def test_without_a_home_nothing_falls_back_to_a_shared_folder(self):
        with HomelessApp(self.display) as app:
            self.assert_refused(app, "cannot find a home folder: HOME is not set and the user database "
                                     f"has no entry for user id {UNLISTED_ID}")
        for shared in ("/tmp", "/"):
            for kind in (".local/share", ".cache"):
                self.assertFalse((Path(shared) / kind / IDENTIFIER).exists(), f"made in {shared}")


if __name__ == "__main__":
    unittest.main()
