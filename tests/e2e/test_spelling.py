"""Spelling is checked as the user types, in the languages of their locale
that have a dictionary: words are typed with real keys, and the context menu
on a misspelt word offers the dictionary's guesses (read through the
accessibility tree, as a screen reader would).
"""

import unittest

from harness import AppTestCase, html_page, needs_input, wait_until

# Two fields side by side; the page reports where they are.
FIELDS = """
<textarea id="checked" style="position:absolute; left:40px; top:40px; width:400px; height:120px;
  font: 24px monospace"></textarea>
<textarea id="unchecked" spellcheck="false" style="position:absolute; left:40px; top:220px;
  width:400px; height:120px; font: 24px monospace"></textarea>
"""
FIELDS_JS = """
addEventListener('load', () => {
  const place = id => { const r = document.getElementById(id).getBoundingClientRect();
                        return [r.left, r.top]; };
  report({ fields: { checked: place('checked'), unchecked: place('unchecked') },
           inner: [innerWidth, innerHeight] });
});
for (const field of document.querySelectorAll('textarea'))
  field.addEventListener('focus', () => report({ focused: field.id }));
"""
MISSPELT = "helo"          # the dictionary offers "hello"
GUESS = "hello"
SPELLING_ENTRIES = {"Ignore Spelling", "Learn Spelling"}


class SpellingTest(AppTestCase):
    def context_menu_items(self, app) -> set:
        """The names of the items of the program's open context menu."""
        tree = app.accessibility

        def items():
            names = set()
            # The context menu is a pop-up window of its own; the frame holds
            # the menu bar, whose items are in the tree too.
            for window in app.accessible_windows():
                try:
                    if tree.role(window) == "frame":
                        continue
                    for node in tree.descendants(window, 6):
                        if tree.role(node) in ("menu item", "check menu item"):
                            names.add(tree.name(node))
                except (RuntimeError, OSError):
                    continue
            return names
        return wait_until(items, 10.0, interval=0.2, what="the context menu")

    @needs_input
    def test_misspelt_words_get_guesses_in_the_users_language(self):
        # The locale's variables and the field -> whether the context menu
        # offers the guess. LANGUAGE comes first where it is set; "C" means
        # English; no German dictionary is installed, so German turns checking
        # off, without a word on standard error. (The test machine has no
        # locale but C.UTF-8 built, so the languages come through LANGUAGE.)
        cases = [
            ({"LANGUAGE": "en_US", "LANG": "C.UTF-8"}, "checked", True),
            ({"LANGUAGE": "", "LANG": "C"}, "checked", True),
            ({"LANGUAGE": "en_US", "LANG": "C.UTF-8"}, "unchecked", False),  # spellcheck="false"
            ({"LANGUAGE": "de_DE:de", "LANG": "C.UTF-8"}, "checked", False),
        ]
        for locale, field, offered in cases:
            with self.subTest(locale=locale, field=field):
                self.end_launches()
                env = {"LC_ALL": "", "LC_MESSAGES": "", **locale}
                app, window, _ = self.launch_loaded(html_page(body=FIELDS, script=FIELDS_JS),
                                                    env=env)
                places = self.wait_report("fields")
                geometry = app.geometry(window)
                chrome = geometry.height - places["inner"][1]  # the menu bar above the page
                left, top = places["fields"][field]
                x, y = int(left) + 30, int(top) + chrome + 20

                app.activate(window)
                app.click(window, x, y)
                # Keys typed before the click has reached the page would miss the field.
                self.wait_report(lambda r: r.get("focused") == field, what="the field's focus")
                app.key(window, *MISSPELT, "space")
                app.click(window, x, y, button=3)
                items = self.context_menu_items(app)
                if offered:
                    self.assertIn(GUESS, items)
                    self.assertTrue(SPELLING_ENTRIES <= items, items)
                else:
                    self.assertNotIn(GUESS, items)
                    self.assertFalse(SPELLING_ENTRIES & items, items)
                self.assertFalse({"Inspect Element"} & items, "no inspector")
                app.key(window, "Escape")
                app.close(window)
                self.assert_clean_exit(app)


if __name__ == "__main__":
    unittest.main()
