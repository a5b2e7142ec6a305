/*
 * Tests the menu bar built by default: its submenus and items, labels, key equivalents, about
 * data, generated ids and the lookup of the Window and Help submenus. Most tests build a fresh bar
 * through one helper and reach into it by position, so inserting or moving an item shifts the
 * indexes in several tables. Ids come from a counter that keeps running between builds, which is
 * why they are compared as offsets and never as fixed numbers.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "shell/default_menu.h"

namespace orvelin::shell {
namespace {

using K = PredefinedKind;

DefaultMenuInfo orvelin_info() {
    return DefaultMenuInfo{.package_name = "Orvelin", .version = "0.34.24", .app_name = "Orvelin"};
}

std::shared_ptr<Menu> build(const DefaultMenuInfo& info = orvelin_info()) {
    auto menu = build_default_menu(info);
    EXPECT_TRUE(menu);
    // After a failed build the caller gets an empty bar instead of a dereferenced error, so its
    // own size or index checks fail in turn.
    return menu ? *menu : Menu::create();
}

// Returns a reference into the bar, so the caller has to keep the bar alive while using it. An
// index past the end throws from at().
const Submenu& submenu_at(const Menu& bar, size_t index) {
    const auto& child = bar.children().at(index);
    EXPECT_EQ(child->kind(), MenuKind::Submenu);
    // The cast is not checked at run time; it relies on the kind compared just above.
    return static_cast<const Submenu&>(*child);
}

std::vector<K> kinds_of(const Submenu& submenu) {
    std::vector<K> kinds;
    for (const auto& child : submenu.children()) {
        EXPECT_EQ(child->kind(), MenuKind::Predefined);
        kinds.push_back(static_cast<const PredefinedMenuItem&>(*child).predefined_kind());
    }
    return kinds;
}

// The key equivalents of predefined items in the notation of the accelerator
// parser ("Cmd+Shift+Z", "F11"); only the keys that predefined items use.
std::string shown(std::optional<shell::Accelerator> accelerator) {
    if (!accelerator) return "none";
    const auto& m = accelerator->modifiers;
    std::string out;
    if (m.command) out += "Cmd+";
    if (m.control) out += "Ctrl+";
    if (m.alt) out += "Alt+";
    if (m.shift) out += "Shift+";
    auto key = static_cast<int>(accelerator->key);
    // Relies on Key starting with A to Z in order from 0, so a key with value 16 becomes 'A' + 16,
    // which is 'Q'. Any key other than these and F11 comes out as "?", which matches no expected
    // string.
    if (key <= static_cast<int>(shell::Key::Z))
        out += static_cast<char>('A' + key);
    else if (accelerator->key == shell::Key::F11)
        out += "F11";
    else
        out += "?";
    return out;
}

// Works for generated ids only: stoull throws on text that does not start with a number, such as
// the fixed Window and Help ids.
uint64_t number(const MenuObject& object) { return std::stoull(object.id()); }

TEST(DefaultMenu, SixSubmenusWithTheirItems) {
    auto bar = build();
    // The loop below indexes six submenus, so a different count has to stop the test here.
    ASSERT_EQ(bar->children().size(), 6u);

    struct Expected {
        const char* title;
        std::vector<K> items;
    };
    const Expected expected[] = {
        {"Orvelin",
         {K::About, K::Separator, K::Services, K::Separator, K::Hide, K::HideOthers, K::Separator,
          K::Quit}},
        {"File", {K::CloseWindow}},
        {"Edit", {K::Undo, K::Redo, K::Separator, K::Cut, K::Copy, K::Paste, K::SelectAll}},
        {"View", {K::Fullscreen}},
        {"Window", {K::Minimize, K::Maximize, K::Separator, K::CloseWindow}},
        {"Help", {}},
    };
    for (size_t i = 0; i < 6; ++i) {
        const Submenu& submenu = submenu_at(*bar, i);
        EXPECT_EQ(submenu.text(), expected[i].title);
        EXPECT_TRUE(submenu.enabled());
        EXPECT_EQ(kinds_of(submenu), expected[i].items) << expected[i].title;
    }
    // These two ids are fixed because find_app_menu_registrations recognises the submenus by them,
    // not by title or position.
    EXPECT_EQ(submenu_at(*bar, 4).id(), "__bridge_window_menu__");
    EXPECT_EQ(submenu_at(*bar, 5).id(), "__bridge_help_menu__");

    const Submenu& app = submenu_at(*bar, 0);
    EXPECT_EQ(app.children().back()->text(), "Quit Orvelin");
    EXPECT_EQ(app.children().front()->text(), "About Orvelin");
    EXPECT_EQ(app.children()[4]->text(), "Hide Orvelin");
}

TEST(DefaultMenu, KeyEquivalentsOnBothDesktops) {
    auto bar = build();
    struct Case {
        size_t submenu;
        size_t item;
        const char* label;
        const char* macos;
        const char* linux_form;
    };
    // The first two numbers are the submenu and the item within it, with separators counted: {0,
    // 4} is Hide because About, a separator, Services and another separator come before it. Full
    // screen is the one row where Linux does not simply swap Cmd for Ctrl; folding Cmd+Ctrl+F
    // would give Ctrl+F, but F11 is expected.
    const Case cases[] = {
        {0, 0, "About Orvelin", "none", "none"},
        {0, 2, "Services", "none", "none"},
        {0, 4, "Hide Orvelin", "Cmd+H", "Ctrl+H"},
        {0, 5, "Hide Others", "Cmd+Alt+H", "Ctrl+Alt+H"},
        {0, 7, "Quit Orvelin", "Cmd+Q", "Ctrl+Q"},
        {1, 0, "Close Window", "Cmd+W", "Ctrl+W"},
        {2, 0, "Undo", "Cmd+Z", "Ctrl+Z"},
        {2, 1, "Redo", "Cmd+Shift+Z", "Ctrl+Shift+Z"},
        {2, 3, "Cut", "Cmd+X", "Ctrl+X"},
        {2, 4, "Copy", "Cmd+C", "Ctrl+C"},
        {2, 5, "Paste", "Cmd+V", "Ctrl+V"},
        {2, 6, "Select All", "Cmd+A", "Ctrl+A"},
        {3, 0, "Toggle Full Screen", "Cmd+Ctrl+F", "F11"},
        {4, 0, "Minimize", "Cmd+M", "Ctrl+M"},
        {4, 1, "Zoom", "none", "none"},
        {4, 3, "Close Window", "Cmd+W", "Ctrl+W"},
    };
    for (const auto& c : cases) {
        const auto& item = *submenu_at(*bar, c.submenu).children().at(c.item);
        EXPECT_EQ(item.text(), c.label);
        EXPECT_EQ(shown(shown_accelerator(item, shell::MenuPlatform::MacOS)), c.macos) << c.label;
        EXPECT_EQ(shown(shown_accelerator(item, shell::MenuPlatform::Linux)), c.linux_form)
            << c.label;
    }
}

TEST(DefaultMenu, AboutMetadataCarriesNameAndVersionOnly) {
    auto bar = build();
    const auto& about =
        static_cast<const PredefinedMenuItem&>(*submenu_at(*bar, 0).children().front());
    // The whole structure is compared, so a field left unset here must be unset in the menu item
    // as well.
    AboutMetadata expected;
    expected.name = "Orvelin";
    expected.version = "0.34.24";
    EXPECT_EQ(about.about_metadata(), expected);

    DefaultMenuInfo info = orvelin_info();
    info.copyright = "(c) Qel";
    info.publisher = "Qel";
    auto full = build(info);
    const auto& full_about =
        static_cast<const PredefinedMenuItem&>(*submenu_at(*full, 0).children().front());
    expected.copyright = "(c) Qel";
    // The publisher has no field of its own in the about data; it arrives as a list of authors
    // with one entry.
    expected.authors = std::vector<std::string>{"Qel"};
    EXPECT_EQ(full_about.about_metadata(), expected);
}

TEST(DefaultMenu, GeneratedIdsFollowTheBuildOrder) {
    auto bar = build();
    auto& app = submenu_at(*bar, 0);
    auto& file = submenu_at(*bar, 1);
    auto& edit = submenu_at(*bar, 2);
    auto& view = submenu_at(*bar, 3);
    auto& window = submenu_at(*bar, 4);
    // Everything below is measured from this id, because earlier builds in the same process have
    // already moved the counter on.
    const uint64_t base = number(*window.children()[0]);  // Minimize is made first

    // Offsets from Minimize. The Window and Help submenus have given ids and
    // advance the counter once each; the other submenus and the bar take an id
    // and advance once more.
    std::vector<std::pair<const MenuObject*, uint64_t>> expected = {
        {window.children()[1].get(), 1},
        {window.children()[2].get(), 2},
        {window.children()[3].get(), 3},
        {app.children()[0].get(), 6},
        {app.children()[1].get(), 7},
        {app.children()[2].get(), 8},
        {app.children()[3].get(), 9},
        {app.children()[4].get(), 10},
        {app.children()[5].get(), 11},
        {app.children()[6].get(), 12},
        {app.children()[7].get(), 13},
        {&app, 14},
        {file.children()[0].get(), 16},
        {&file, 17},
        {edit.children()[0].get(), 19},
        {edit.children()[6].get(), 25},
        {&edit, 26},
        {view.children()[0].get(), 28},
        {&view, 29},
        {bar.get(), 31},
    };
    for (const auto& [object, offset] : expected)
        EXPECT_EQ(number(*object), base + offset) << object->text();
    // The bar takes 31 and uses up 32, so the next object made anywhere gets 33.
    EXPECT_EQ(number(*MenuItem::create({})), base + 33);
}

TEST(DefaultMenu, EachBuildIsSeparateWithFreshIds) {
    auto first = build();
    auto second = build();
    ASSERT_NE(first, second);

    // Gathers the ids at all three levels: the bar, its submenus and their items. Being a set, it
    // shrinks if two objects share an id, which the size check below would reveal.
    auto collect = [](const Menu& bar) {
        std::set<std::string> ids{bar.id()};
        for (const auto& submenu : bar.children()) {
            ids.insert(submenu->id());
            for (const auto& item : static_cast<const Submenu&>(*submenu).children())
                ids.insert(item->id());
        }
        return ids;
    };
    auto first_ids = collect(*first);
    auto second_ids = collect(*second);
    EXPECT_EQ(first_ids.size(), 28u);  // 1 bar + 6 submenus + 21 items, all distinct
    std::vector<std::string> shared;
    // set_intersection needs sorted input, which a std::set provides, and its output is sorted
    // too. That is why the help id comes before the window id in the expected list.
    std::set_intersection(first_ids.begin(), first_ids.end(), second_ids.begin(), second_ids.end(),
                          std::back_inserter(shared));
    EXPECT_EQ(shared, (std::vector<std::string>{"__bridge_help_menu__", "__bridge_window_menu__"}));

    // Changing one copy leaves the other alone.
    ASSERT_TRUE(first->remove_at(5));
    // Index 5 was the Help submenu of the first bar; the second must still have all six.
    EXPECT_EQ(second->children().size(), 6u);
}

TEST(DefaultMenu, InstallFindsTheWindowAndHelpSubmenusById) {
    auto bar = build();
    auto found = find_app_menu_registrations(*bar);
    // Compares shared pointers, so the lookup has to return the very submenu in the bar and not a
    // copy of it.
    EXPECT_EQ(found.window_menu, bar->children()[4]);
    EXPECT_EQ(found.help_menu, bar->children()[5]);

    // A page-made bar: the Window id on a submenu counts, the Help id on a
    // normal item is ignored, and only top-level entries are looked at.
    auto page = Menu::create();
    auto windows = Submenu::create({.id = "__bridge_window_menu__", .text = "Windows"});
    auto nested = Submenu::create({.text = "More"});
    ASSERT_TRUE(nested->append(Submenu::create({.id = "__bridge_help_menu__"})));
    ASSERT_TRUE(page->append(nested));
    ASSERT_TRUE(page->append(MenuItem::create({.id = "__bridge_help_menu__"})));
    ASSERT_TRUE(page->append(windows));
    // A proper Help submenu, but placed after the item with the same id. The search settles on the
    // first entry whose id matches and only then looks at its kind, so this one is not used as a
    // fallback.
    ASSERT_TRUE(page->append(Submenu::create({.id = "__bridge_help_menu__"})));
    auto page_found = find_app_menu_registrations(*page);
    EXPECT_EQ(page_found.window_menu, windows);
    EXPECT_EQ(page_found.help_menu, nullptr);  // the first entry with the id is an item

    auto empty = find_app_menu_registrations(*Menu::create());
    EXPECT_EQ(empty.window_menu, nullptr);
    EXPECT_EQ(empty.help_menu, nullptr);
}

}  // namespace
}  // namespace orvelin::shell
