"""Where the page can go and what it can load: another site, the local-content
scheme, and the page again after its web process died."""

import json
import unittest

from harness import APP_URL, OTHER_PORT, AppTestCase, PageServer, html_page, is_load, wait_until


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
        app.wait_web_process()
        web_processes = app.kill_web_processes()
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
