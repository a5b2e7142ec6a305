"""What the web view lets the page do: new windows, downloads, dialogs,
navigation, the local-content scheme, and recovery when its web process dies."""

import json
import os
import signal
import time
import unittest

from harness import (APP_URL, OTHER_PORT, AppTestCase, PageServer, files_under, html_page, is_load,
                     wait_until)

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


class NewWindowTest(AppTestCase):
    def test_new_window_requests_open_nothing(self):
        page = html_page(head=COLUMNS_CSS, body="""
<div class="columns">
  <button id="open">window.open</button>
  <a id="blank" href="/popup-link" target="_blank">target=_blank</a>
  <form action="/popup-form" target="_blank"><button id="submit">form to _blank</button></form>
</div>""", script="""
document.getElementById('open').addEventListener('click', () => {
  const opened = window.open('http://127.0.0.1:47801/popup-open');
  report({ clicked: 'open', isNull: opened === null, loadId });
});
document.getElementById('blank').addEventListener('click', () => report({ clicked: 'blank', loadId }));
document.getElementById('submit').addEventListener('click', () => report({ clicked: 'submit', loadId }));
addEventListener('load', () => {
  const opened = window.open('http://127.0.0.1:47801/popup-script');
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
                saved = [f for f in files_under(home) if "report" in f or "attachment" in f]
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


class NavigationTest(AppTestCase):
    def test_another_site_loads_in_the_main_window(self):
        other = self.enter(PageServer(OTHER_PORT))
        other.set_page("/elsewhere", html_page(title="Elsewhere"))
        page = html_page(script="addEventListener('load', () => setTimeout(() => "
                                "{ location.href = 'http://127.0.0.1:%d/elsewhere'; }, 100));" % OTHER_PORT)
        app, window, _ = self.launch_loaded(page)
        arrived = self.wait_report(is_load, what="the load report of the other site", server=other)
        self.assertEqual(arrived["href"], other.url("/elsewhere"))
        self.assertEqual(app.visible_windows_of_process(), [window])
        self.assertEqual(app.title(window), "Orvelin")


class WebProcessTest(AppTestCase):
    def test_page_is_loaded_again_after_its_web_process_is_killed(self):
        app, window, first = self.launch_loaded(html_page())
        web_processes = app.wait_web_process()
        for pid in web_processes:
            os.kill(pid, signal.SIGKILL)
        wait_until(lambda: not set(web_processes) & set(app.web_process_pids()), 10,
                   what="the killed web process to go")

        second = self.wait_report(is_load, what="the page's load after the web process died",
                                  timeout=30)
        self.assertNotEqual(second["loadId"], first["loadId"])
        self.assertEqual(second["href"], APP_URL)
        self.assertTrue(app.running())
        self.assertEqual(app.visible_windows_of_process(), [window])


class LocalContentSchemeTest(AppTestCase):
    def test_every_request_answers_500_asset_not_found(self):
        # URL fetched by the page -> body of the answer
        cases = {
            "bridge://localhost/app/page": "asset not found: app/page",
            "bridge://localhost/": "asset not found: index.html",
            "bridge://localhost": "asset not found: index.html",
            "bridge://localhost/a%20b": "asset not found: a b",
            "bridge://localhost/docs/?query=1#part": "asset not found: docs",
            "bridge://localhost/index.html": "asset not found: index.html",
        }
        page = html_page(script="""
const urls = %s;
addEventListener('load', async () => {
  const answers = {};
  for (const url of urls) {
    try {
      const response = await fetch(url);
      answers[url] = { status: response.status, body: await response.text(),
                       type: response.headers.get('content-type') };
    } catch (error) {
      answers[url] = { error: String(error) };
    }
  }
  report({ answers });
});""" % json.dumps(list(cases)))
        self.launch_loaded(page)
        answers = self.wait_report("answers", what="the answers of the bridge:// fetches")["answers"]
        for url, body in cases.items():
            with self.subTest(url=url):
                answer = answers[url]
                self.assertNotIn("error", answer, "the fetch failed (blocked or unanswered)")
                self.assertEqual(answer["status"], 500)
                self.assertEqual(answer["body"], body)
                self.assertTrue((answer["type"] or "").startswith("text/plain"), answer["type"])


if __name__ == "__main__":
    unittest.main()
