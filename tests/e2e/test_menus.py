"""Menus in the real program: the default menu bar above the page, its key
equivalents, menus that the page makes and installs as the menu bar, clicks on
their items, check items, pop-up menus, and copy and paste inside the page
while the Edit menu holds Ctrl+C and Ctrl+V.

The menu bar is read through the accessibility tree that GTK exports on the
session's accessibility bus: it gives the titles and the screen rectangles of
menus and items, so that clicks land on real items. Pop-up menus are not part
of that tree, so they are found by their pixels."""

import os
import tempfile
import time
import unittest
from pathlib import Path
from typing import Optional

from accessibility import STATE_CHECKED, STATE_SENSITIVE, AccessibilityTree, Node
from harness import (GEOMETRY, INPUT, PIXELS, SCREEN_POSITIONS, AppTestCase, html_page, needs,
                     needs_input, wait_until)

DEFAULT_TITLES = ["Orvelin", "File", "Edit", "View", "Window", "Help"]
PAGE_COLOUR = (19, 165, 123)

# The page's helpers: menu(cmd, payload) invokes "plugin:menu|<cmd>"; channel(name,
# then) makes a channel whose messages are reported as {channel: name, data} (and
# handed to `then` when given); waitFor(step) resolves once the test has set
# the page /go/<step>.
MENU_JS = r"""
const I = window.__BRIDGE_INTERNALS__;
function menu(cmd, payload) { return I.invoke('plugin:menu|' + cmd, payload); }
function channel(name, then) {
  const id = I.transformCallback(data => {
    report({ channel: name, data });
    if (then) then(data);
  }, false);
  return '__CHANNEL__:' + id;
}
function waitFor(step) {
  return new Promise(resolve => {
    const poll = () => fetch('/go/' + step, { cache: 'no-store' })
      .then(response => response.ok ? resolve() : setTimeout(poll, 50),
            () => setTimeout(poll, 50));
    poll();
  });
}
async function run(steps) {
  try { await steps(); } catch (error) { report({ failed: String(error) }); }
}
"""

# A menu bar the page makes: two submenus, one with a normal item (with an
# accelerator), a check item and a disabled item, each on its own channel.
PAGE_BAR_JS = r"""
function pageBar() {
  return menu('new', { kind: 'Menu', handler: channel('bar'), options: { items: [
    { text: '&Alpha', id: 'alpha', items: [
      { text: 'Say &hello', id: 'hello', accelerator: 'CmdOrCtrl+Shift+H', handler: channel('hello') },
      { text: 'Wrap lines', id: 'wrap', checked: false, handler: channel('wrap', onWrap) },
      { text: 'Disabled', id: 'disabled', enabled: false, handler: channel('disabled') },
    ] },
    { text: 'Beta', id: 'beta', items: [{ item: 'Copy' }] },
  ] } });
}
let wrapRid = null;
async function onWrap(data) {
  if (data.end) return;
  report({ wrapChecked: await menu('is_checked', { rid: wrapRid }), index: data.index });
}
async function findWrap(barRid) {
  const [alphaRid] = await menu('get', { rid: barRid, kind: 'Menu', id: 'alpha' });
  const [rid] = await menu('get', { rid: alphaRid, kind: 'Submenu', id: 'wrap' });
  wrapRid = rid;
}
"""

def artifacts_dir() -> Path:
    directory = os.environ.get("ORVELIN_E2E_ARTIFACTS")
    path = Path(directory) if directory else Path(tempfile.gettempdir()) / "orvelin-e2e-artifacts"
    path.mkdir(parents=True, exist_ok=True)
    return path


class MenuTestCase(AppTestCase):
    def setUp(self):
        super().setUp()
        self.tree = AccessibilityTree(self.display)
        self.addCleanup(self.tree.close)

    def launch_loaded(self, page, args=(), **kwargs):
        # Points of the accessibility tree count from this window's surface on Wayland.
        self.app, self.window, load = super().launch_loaded(page, args, **kwargs)
        return self.app, self.window, load

    def go(self, step: str) -> None:
        self.server.set_page("/go/" + step, "go", "text/plain")

    def page_report(self, key: str, what: str) -> dict:
        report = self.wait_report(lambda data: key in data or "failed" in data, what=what)
        self.assertNotIn("failed", report, f"the page failed while waiting for {what}")
        return report

    def wait_titles(self, titles: list[str], timeout: float = 15.0) -> None:
        def shown() -> bool:
            try:
                return self.tree.titles() == titles
            except RuntimeError:
                return False  # an object went away while the bar was rebuilt
        try:
            wait_until(shown, timeout, interval=0.2, what=f"the menu bar to show {titles}")
        except TimeoutError:
            self.fail(f"the menu bar shows {self.tree.titles()}, not {titles}")

    def move(self, x: int, y: int) -> None:
        """Puts the pointer at (x, y) of the screen."""
        self.display.move_pointer(x, y)

    def move_and_click(self, x: int, y: int) -> None:
        self.move(x, y)
        self.display.mouse_button(1, True)
        self.display.mouse_button(1, False)

    def click_node(self, node: Node) -> None:
        """Clicks the middle of an object of the accessibility tree."""
        self.move_and_click(*self.app.on_screen(self.window, *self.tree.centre(node)))

    def press(self, *keys: str) -> None:
        """Keys as they are, to whatever holds the keyboard (an open menu grabs it)."""
        self.display.press(*keys)

    def open_menu(self, title: str, node: Optional[Node] = None) -> list[Node]:
        """Clicks a title of the bar; the entries of its menu once they show."""
        node = node or self.tree.title(title)
        self.click_node(node)

        def shown():
            entries = self.tree.children(node)
            return entries if entries and self.tree.showing(entries[-1]) else None
        return wait_until(shown, 10, interval=0.1, what=f"the {title} menu to open")

    def entry(self, entries: list[Node], name: str) -> Node:
        names = self.tree.names(entries)
        if name not in names:
            self.fail(f"no entry {name!r} among {names}")
        return entries[names.index(name)]

    def choose(self, title: str, name: str) -> None:
        """Opens a menu of the bar and clicks one of its entries, as a user does.
        Where the session takes no input, the entry's own action does it."""
        if not self.display.can(INPUT):
            entries = self.tree.children(self.tree.title(title))
            self.tree.do_action(self.entry(entries, name), "Click")
            return
        entries = self.open_menu(title)
        target = self.entry(entries, name)
        if not self.display.can(SCREEN_POSITIONS):
            # GTK places a menu's entries in the accessibility tree relative to
            # the menu's own surface, whose place it is not told: the keys
            # choose the entry (Down passes over separators and disabled ones).
            steps = 0
            for entry in entries:
                if self.tree.role(entry) != "separator" and \
                        STATE_SENSITIVE in self.tree.states(entry):
                    steps += 1
                if entry == target:
                    break
            self.press(*["Down"] * steps, "Return")
            return
        self.click_node(target)


class DefaultMenuBarTest(MenuTestCase):
    @needs(INPUT, GEOMETRY, PIXELS)
    def test_six_menus_above_the_page_with_their_items(self):
        app, window, _ = self.launch_loaded(html_page(
            body="<h1>The hosted page</h1>",
            script="addEventListener('load', () => requestAnimationFrame(() => "
                   "requestAnimationFrame(() => report({ painted: true }))));"))
        self.wait_titles(DEFAULT_TITLES)
        self.wait_report("painted", what="the page's first paint")

        # The bar lies across the top of the window's client area, above the page.
        client = app.geometry(window)
        bar_x, bar_y, bar_width, bar_height = self.tree.extents(self.tree.menu_bar())
        bar_x, bar_y = app.on_screen(window, bar_x, bar_y)
        self.assertEqual((bar_x, bar_y, bar_width), (client.x, client.y, client.width))
        self.assertTrue(0 < bar_height < 60, bar_height)
        titles = self.tree.title_nodes()
        for title, node in titles.items():
            self.assertTrue(self.tree.showing(node), title)
            x, y, width, height = self.tree.extents(node)
            x, y = app.on_screen(window, x, y)
            self.assertTrue(bar_y <= y and y + height <= bar_y + bar_height, (title, y, height))

        # Entries as rendered on this desktop: Services and Hide Others are not
        # shown, and the separators they leave are not doubled ("" is a separator,
        # named by its role).
        expected = {
            "Edit": ["Undo", "Redo", "", "Cut", "Copy", "Paste", "Select All"],
            "Orvelin": ["About Orvelin", "", "Hide Orvelin", "", "Quit Orvelin"],
            "File": ["Close Window"],
            "View": ["Toggle Full Screen"],
            "Window": ["Minimize", "Zoom", "", "Close Window"],
            "Help": [],
        }
        for title, names in expected.items():
            with self.subTest(menu=title):
                if not names:
                    self.assertEqual(self.tree.children(titles[title]), [])
                    continue
                entries = self.open_menu(title, titles[title])
                if title == "Edit":
                    # The first menu opened: no earlier one has left its trace on the page.
                    path = self.display.screenshot(artifacts_dir() / "menu-bar.png")
                    self.assertGreater(path.stat().st_size, 0)
                shown = [self.tree.name(entry) or self.tree.role(entry) for entry in entries]
                self.press("Escape")
                self.assertEqual(shown, [name or "separator" for name in names])

    def test_about_panel_names_the_application_and_its_version(self):
        app, window, _ = self.launch_loaded(html_page())
        self.wait_titles(DEFAULT_TITLES)
        self.choose("Orvelin", "About Orvelin")

        def about_texts():
            for application in self.tree.applications():
                for toplevel in self.tree.children(application):
                    if self.tree.role(toplevel) == "dialog" and self.tree.showing(toplevel):
                        return self._texts_under(toplevel, 8)
            return None
        texts = wait_until(about_texts, 10, interval=0.2, what="the About panel")
        self.assertIn("Orvelin", texts)
        self.assertIn("0.34.24", texts)
        if self.display.can(INPUT):
            self.press("Escape")
        app.close(window)
        self.assert_clean_exit(app)

    def _texts_under(self, node: Node, depth: int) -> list[str]:
        texts = [self.tree.name(node)]
        if depth:
            for child in self.tree.children(node):
                texts.extend(self._texts_under(child, depth - 1))
        return texts

    @needs_input
    def test_ctrl_w_asks_the_window_to_close_and_ctrl_q_quits(self):
        # A close-requested listener of the window keeps it open, so the
        # request is seen and the program still runs afterwards; Quit does
        # not ask the page and ends the program all the same.
        app, window, _ = self.launch_loaded(html_page(script=MENU_JS + r"""
addEventListener('load', () => run(async () => {
  const handler = I.transformCallback(event => report({ closeRequested: event }), false);
  await I.invoke('plugin:event|listen', { event: 'bridge://close-requested',
                                          target: { kind: 'Window', label: 'main' }, handler });
  report({ listening: true });
}));"""))
        self.page_report("listening", "the close-requested listener")
        app.key(window, "ctrl+w")
        event = self.page_report("closeRequested", "the close request")["closeRequested"]
        self.assertEqual(event["event"], "bridge://close-requested")
        time.sleep(0.5)
        self.assertTrue(app.running(), "the window closed although a listener held it")
        self.assertEqual(app.windows(), [window])
        app.key(window, "ctrl+q")
        self.assert_clean_exit(app)

    @needs_input
    def test_copy_and_paste_keys_still_edit_inside_the_page(self):
        # Ctrl+A, Ctrl+C and Ctrl+V are accelerators of the Edit menu; they
        # must act on the page's text fields as they would without the menu.
        app, window, _ = self.launch_loaded(html_page(
            body='<input id="source" value="copied through the menu"><input id="target">',
            script=MENU_JS + r"""
addEventListener('load', () => run(async () => {
  const source = document.getElementById('source');
  const target = document.getElementById('target');
  source.addEventListener('select', () => {
    if (source.selectionEnd > source.selectionStart)
      report({ selected: source.value.slice(source.selectionStart, source.selectionEnd) });
  });
  document.addEventListener('copy', () => report({ copied: true }));
  source.focus();
  source.setSelectionRange(0, 0);  // nothing selected until Ctrl+A
  report({ sourceFocused: document.activeElement === source });
  await waitFor('paste');
  target.focus();
  target.addEventListener('input', () => report({ pasted: target.value, source: source.value }));
  report({ targetFocused: document.activeElement === target });
}));"""))
        self.assertTrue(self.page_report("sourceFocused", "the first field's focus")["sourceFocused"])
        app.key(window, "ctrl+a")
        self.assertEqual(self.page_report("selected", "the selection")["selected"],
                         "copied through the menu")
        app.key(window, "ctrl+c")
        self.page_report("copied", "the copy")
        self.go("paste")
        self.assertTrue(self.page_report("targetFocused", "the second field's focus")["targetFocused"])
        app.key(window, "ctrl+v")
        report = self.page_report("pasted", "the pasted text")
        self.assertEqual(report["pasted"], "copied through the menu")
        self.assertEqual(report["source"], "copied through the menu", "copy must not cut")


class PageMenuTest(MenuTestCase):
    def test_page_menu_replaces_the_bar_and_the_default_menu_comes_back(self):
        self.launch_loaded(html_page(script=MENU_JS + PAGE_BAR_JS + r"""
addEventListener('load', () => run(async () => {
  const made = await pageBar();
  const replaced = await menu('set_as_app_menu', { rid: made[0] });
  const submenus = [];
  for (const [rid, id, kind] of await menu('items', { rid: replaced[0], kind: 'Menu' }))
    submenus.push([id, kind, await menu('text', { rid, kind })]);
  report({ installed: { made, replaced, submenus } });
  await waitFor('restore');
  report({ restored: await menu('set_as_app_menu', { rid: replaced[0] }), made });
}));"""))
        installed = self.page_report("installed", "the page menu's installation")["installed"]
        self.wait_titles(["Alpha", "Beta"])

        # The answer names the default menu bar that was replaced.
        submenus = installed["submenus"]
        self.assertEqual([text for _, _, text in submenus], DEFAULT_TITLES)
        self.assertEqual({kind for _, kind, _ in submenus}, {"Submenu"})
        self.assertEqual([id for id, _, _ in submenus][4:],
                         ["__bridge_window_menu__", "__bridge_help_menu__"])
        self.assertNotEqual(installed["replaced"][1], installed["made"][1])

        self.go("restore")
        restored = self.page_report("restored", "the default menu's return")
        self.wait_titles(DEFAULT_TITLES)
        self.assertEqual(restored["restored"][1], restored["made"][1],
                         "installing the default menu answers the page menu it replaced")

    @needs_input
    def test_clicked_items_reach_their_channels_and_check_items_flip(self):
        app, window, _ = self.launch_loaded(html_page(script=MENU_JS + PAGE_BAR_JS + r"""
addEventListener('load', () => run(async () => {
  const made = await pageBar();
  await findWrap(made[0]);
  await menu('set_as_app_menu', { rid: made[0] });
  report({ ready: true });
}));"""))
        self.page_report("ready", "the page menu")
        self.wait_titles(["Alpha", "Beta"])

        self.choose("Alpha", "Say hello")
        hello = self.page_report("channel", "the chosen item's menu event")
        self.assertEqual(hello, {"channel": "hello", "data": {"message": "hello", "index": 0}})
        # Its accelerator: Command is Control on this desktop.
        app.key(window, "ctrl+shift+h")
        hello = self.page_report("channel", "the accelerator's menu event")
        self.assertEqual(hello, {"channel": "hello", "data": {"message": "hello", "index": 1}})

        # A disabled item cannot be chosen: nothing reaches its channel.
        entries = self.open_menu("Alpha")
        disabled = self.entry(entries, "Disabled")
        self.assertNotIn(STATE_SENSITIVE, self.tree.states(disabled))
        if self.display.can(SCREEN_POSITIONS):  # where the entry is on the screen (see choose)
            self.click_node(disabled)
        self.press("Escape")

        for index, checked in enumerate([True, False]):
            with self.subTest(click=index):
                self.choose("Alpha", "Wrap lines")
                event = self.page_report("channel", "the check item's menu event")
                self.assertEqual(event, {"channel": "wrap", "data": {"message": "wrap", "index": index}})
                self.assertEqual(self.page_report("wrapChecked", "is_checked")["wrapChecked"],
                                 checked)
                # The menu shows the model's state when it opens again.
                entries = self.open_menu("Alpha")
                shown = STATE_CHECKED in self.tree.states(self.entry(entries, "Wrap lines"))
                self.press("Escape")
                self.assertEqual(shown, checked)

        self.assertEqual(self.server.reports(), [], "unexpected reports, e.g. a disabled item's")
        # The page's bar has no Quit item: the window's close button ends the program.
        app.close(window)
        self.assert_clean_exit(app)


@needs(INPUT, PIXELS)
class PopupMenuTest(MenuTestCase):
    def page_origin(self, app, window, inner_height: int) -> tuple[int, int]:
        """Where the page's top-left corner is on the screen: below the menu bar."""
        client = app.geometry(window)
        return client.x, client.y + client.height - inner_height

    def popup_shown_at(self, x: int, y: int) -> bool:
        """Whether something other than the page covers the screen right of and below
        (x, y), while the page still shows just left of and above it.

        The place looked at lies below the pointer's image: a compositor that
        draws the pointer itself (sway's headless output) shows it in the
        screen's pixels, and at the pointer it would pass for a menu there."""
        width, height = 72, 72
        pixels = self.display.screen_pixels(x - 24, y - 24, width, height)

        def box(left: int, top: int, box_width: int, box_height: int) -> bytes:
            return b"".join(pixels[(row * width + left) * 3:(row * width + left + box_width) * 3]
                            for row in range(top, top + box_height))
        page = bytes(PAGE_COLOUR)
        return box(28, 56, 40, 12) != page * (40 * 12) and box(0, 0, 16, 16) == page * (16 * 16)

    def test_popup_shows_answers_when_closed_and_delivers_the_chosen_item(self):
        app, window, load = self.launch_loaded(html_page(
            head="<style>html, body { margin: 0; height: 100%%; background: rgb%s; }</style>"
                 % (PAGE_COLOUR,),
            script=MENU_JS + r"""
addEventListener('load', () => run(async () => {
  const [rid] = await menu('new', { kind: 'Menu', handler: channel('popup'), options: { items: [
    { text: 'First', id: 'first', handler: channel('first') },
    { text: 'Second', id: 'second', handler: channel('second') },
  ] } });
  requestAnimationFrame(() => requestAnimationFrame(() => report({ ready: true })));
  // The first call goes at once; the popup and the version, made while it
  // waits, travel together: the popup's answer comes later than its batch's
  // reply, by script, once the menu has closed.
  const first = I.invoke('plugin:app|version');
  const popup = menu('popup', { rid, kind: 'Menu', at: { Logical: { x: 200, y: 150 } } });
  const version = I.invoke('plugin:app|version');
  report({ settled: await popup, which: 'at', sibling: await version, first: await first });
  await waitFor('pointer');
  report({ settled: await menu('popup', { rid, kind: 'Menu' }), which: 'pointer' });
  addEventListener('click', async () => {
    report({ settled: await menu('popup', { rid, kind: 'Menu' }), which: 'click' });
  }, { once: true });
  report({ clickReady: true });
}));"""))
        self.page_report("ready", "the page")
        left, top = self.page_origin(app, window, load["inner"][1])

        # At a position in the page: shown there until Escape closes it, and
        # only then does the call settle.
        try:
            wait_until(lambda: self.popup_shown_at(left + 200, top + 150), 10, interval=0.1,
                       what="the pop-up menu at (200, 150)")
        except TimeoutError as error:
            self.fail(str(error))
        time.sleep(0.3)
        self.assertEqual(self.server.reports(), [], "the popup call settled while the menu showed")
        self.press("Escape")
        self.assertEqual(self.page_report("settled", "the popup's answer"),
                         {"settled": None, "which": "at", "sibling": "0.34.24", "first": "0.34.24"})
        wait_until(lambda: not self.popup_shown_at(left + 200, top + 150), 5, interval=0.1,
                   what="the pop-up menu to close")

        # At the pointer; the chosen item's id reaches its channel.
        pointer = (left + 400, top + 300)
        self.move(*pointer)
        self.go("pointer")
        try:
            wait_until(lambda: self.popup_shown_at(*pointer), 10, interval=0.1,
                       what="the pop-up menu at the pointer")
        except TimeoutError as error:
            self.fail(str(error))
        self.press("Down", "Return")
        self.assertEqual(self.page_report("channel", "the chosen item's menu event"),
                         {"channel": "first", "data": {"message": "first", "index": 0}})
        self.assertEqual(self.page_report("settled", "the second popup's answer"),
                         {"settled": None, "which": "pointer"})

        # From a button's click, which the page hears on the release: the menu
        # opens after the click has ended, stays up, and its items work.
        self.page_report("clickReady", "the page's click handler")
        pointer = (left + 300, top + 200)
        self.move_and_click(*pointer)
        try:
            wait_until(lambda: self.popup_shown_at(*pointer), 10, interval=0.1,
                       what="the pop-up menu opened by a click")
        except TimeoutError as error:
            self.fail(str(error))
        time.sleep(0.3)
        self.assertTrue(self.popup_shown_at(*pointer), "the menu closed by itself")
        self.press("Down", "Down", "Return")
        self.assertEqual(self.page_report("channel", "the chosen item's menu event"),
                         {"channel": "second", "data": {"message": "second", "index": 0}})
        self.assertEqual(self.page_report("settled", "the third popup's answer"),
                         {"settled": None, "which": "click"})


if __name__ == "__main__":
    unittest.main()
