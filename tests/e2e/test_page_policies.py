"""What the web view does not let the page do: open windows, save downloads,
show script dialogs."""

import os
import time
import unittest

from harness import AppTestCase, files_under, html_page, needs_input

# Large click targets side by side: each column fills the page's full height,
# so a click at mid-height hits it wherever the web view sits in the window.
COLUMNS_CSS = """<style>
html, body { margin: 0; height: 100%; }
.columns { display: flex; height: 100vh; }
.columns > * { flex: 1; display: flex; align-items: center; justify-content: center;
               margin: 0; border: 1px solid #888; font: 20px sans-serif; }
.columns form { display: flex; } .columns form button { flex: 1; height: 100%; font: inherit; }
</style>"""


def column_centre(app, window, index: int, count: int) -> tuple[int, int]:
    geometry = app.geometry(window)
    return (geometry.width * (2 * index + 1) // (2 * count), geometry.height // 2)


@needs_input
class NewWindowTest(AppTestCase):
    def test_new_window_requests_open_nothing(self):
        page = html_page(head=COLUMNS_CSS, body="""
<div class="columns">
  <button id="open">window.open</button>
  <a id="blank" href="/popup-link" target="_blank">target=_blank</a>
  <form action="/popup-form" target="_blank"><button id="submit">form to _blank</button></form>
</div>""", script="""
document.getElementById('open').addEventListener('click', () => {
  const opened = window.open(location.origin + '/popup-open');
  report({ clicked: 'open', isNull: opened === null, loadId });
});
document.getElementById('blank').addEventListener('click', () => report({ clicked: 'blank', loadId }));
document.getElementById('submit').addEventListener('click', () => report({ clicked: 'submit', loadId }));
addEventListener('load', () => {
  const opened = window.open(location.origin + '/popup-script');
  report({ scriptOpenIsNull: opened === null });
});""")
        app, window, load = self.launch_loaded(page)
        self.assertTrue(self.wait_report("scriptOpenIsNull")["scriptOpenIsNull"])
        app.activate(window)

        # Real clicks (a user gesture, so the engine's own pop-up blocker does not decide).
        for index, name in enumerate(["open", "blank", "submit"]):
            with self.subTest(clicked=name):
                app.click(window, *column_centre(app, window, index, 3))
                clicked = self.wait_report(lambda r, n=name: r.get("clicked") == n,
                                           what=f"the click on {name!r}")
                self.assertEqual(clicked["loadId"], load["loadId"], "the page was replaced")
                if name == "open":
                    self.assertTrue(clicked["isNull"], "window.open returned a window")

        time.sleep(1.5)  # time for a wrongly opened window to load its page
        for path in ["/popup-open", "/popup-link", "/popup-form", "/popup-script"]:
            self.assertEqual(self.server.requested(path), [], f"{path} was loaded")
        self.assertEqual(app.visible_windows_of_process(), [window], "another window appeared")

        # The page is still there and still answers clicks.
        app.click(window, *column_centre(app, window, 0, 3))
        again = self.wait_report(lambda r: r.get("clicked") == "open", what="a second click")
        self.assertEqual(again["loadId"], load["loadId"])


@needs_input
class DownloadTest(AppTestCase):
    def test_links_to_downloads_write_no_file(self):
        payload = b"\x00\x01downloaded bytes\n" * 64
        self.server.set_page("/files/report.bin", payload, "application/octet-stream")
        self.server.set_page("/files/attachment.bin", payload, "application/octet-stream",
                             {"Content-Disposition": 'attachment; filename="attachment.bin"'})
        page = html_page(head=COLUMNS_CSS, body="""
<div class="columns">
  <a id="download" href="/files/report.bin" download="report.bin">download attribute</a>
  <a id="attachment" href="/files/attachment.bin">attachment</a>
</div>""", script="""
for (const id of ['download', 'attachment'])
  document.getElementById(id).addEventListener('click', () => report({ clicked: id, loadId }));""")
        app, window, load = self.launch_loaded(page)
        home = app.home
        before = files_under(home)
        downloads = home / "Downloads"
        app.activate(window)

        for index, (name, path) in enumerate([("download", "/files/report.bin"),
                                              ("attachment", "/files/attachment.bin")]):
            with self.subTest(link=name):
                app.click(window, *column_centre(app, window, index, 2))
                clicked = self.wait_report(lambda r, n=name: r.get("clicked") == n,
                                           what=f"the click on {name!r}")
                self.assertEqual(clicked["loadId"], load["loadId"])
                # The engine may or may not fetch the file; either way nothing may be saved.
                try:
                    self.server.wait_request(path, timeout=3)
                except TimeoutError:
                    pass
                time.sleep(1.0)
                self.assertEqual(sorted(os.listdir(downloads)), [], "files in ~/Downloads")
                saved = [f for f in files_under(home)
                         if os.path.basename(f).startswith(("report.bin", "attachment.bin"))]
                self.assertEqual(saved, [], "a download was written")
                self.assertTrue(app.running())

        new_top_level = {f for f in files_under(home) - before if "/" not in f}
        self.assertEqual(new_top_level, set(), "new files directly in the home directory")


class DialogTest(AppTestCase):
    def test_script_dialogs_are_not_shown_and_return_at_once(self):
        page = html_page(script="""
addEventListener('load', () => {
  const alerted = alert('an alert');
  const confirmed = confirm('a question');
  const prompted = prompt('a prompt', 'default text');
  const emptyPrompt = prompt('another prompt');
  report({ dialogs: true, alerted: alerted === undefined, confirmed, prompted, emptyPrompt });
});""")
        app, window, _ = self.launch_loaded(page)
        result = self.wait_report("dialogs", what="the answers of alert, confirm and prompt "
                                                  "(a dialog that waits for the user blocks them)")
        self.assertTrue(result["alerted"])
        self.assertIs(result["confirmed"], False)
        self.assertIsNone(result["prompted"])
        self.assertIsNone(result["emptyPrompt"])
        self.assertEqual(app.visible_windows_of_process(), [window], "a dialog window is shown")


if __name__ == "__main__":
    unittest.main()
