/*
 * Checks the menu model through its public calls: label clean-up, id generation, the child lists
 * of menus and submenus, change notices, image validation and the accelerator shown per desktop.
 * Objects come from create functions as shared pointers, so a test and several containers can hold
 * the same item at once. Operations that can be refused return a result, and the error texts are
 * compared word for word. Generated ids come from a running counter, so tests compare their
 * distances instead of fixed values.
 */
#include "shell/menu_model.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

namespace orvelin::shell {
namespace {

// Works only for generated ids: std::stoull throws when the text does not start with a number, as
// it would for an id such as "save".
uint64_t number(const MenuObject& object) { return std::stoull(object.id()); }

std::vector<std::string> ids_of(const MenuContainer& container) {
    std::vector<std::string> ids;
    for (const auto& child : container.children()) ids.push_back(child->id());
    return ids;
}

std::shared_ptr<MenuItem> item(std::string id) { return MenuItem::create({.id = std::move(id)}); }

TEST(MenuMnemonics, RemovesMarkersAndKeepsDoubledAmpersands) {
    struct Case {
        const char* text;
        const char* shown;
    };
    // A lone "&" is a marker and vanishes, while a pair shows as one "&". In "&&&" the first two
    // form the pair and the third is dropped; in "[~~]&&[~~]" each placeholder gives one "&" and
    // the pair between them another, three in all.
    const Case cases[] = {
        {"Cu&t", "Cut"},
        {"Fish && Chips", "Fish & Chips"},
        {"A[~~]B", "A&B"},  // the placeholder of the rule shows as "&"
        {"&", ""},
        {"&&", "&"},
        {"&&&", "&"},
        {"&&&&", "&&"},
        {"&a&b&", "ab"},
        {"Save &As && Exit", "Save As & Exit"},
        {"[~~]&&[~~]", "&&&"},
        {"", ""},
        {"plain", "plain"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(strip_mnemonics(c.text), c.shown) << c.text;
        auto labelled = MenuItem::create({.text = c.text});
        EXPECT_EQ(labelled->text(), c.shown) << c.text;
    }
}

TEST(MenuKinds, PageNamesReadBack) {
    for (auto kind : {MenuKind::Menu, MenuKind::MenuItem, MenuKind::Predefined, MenuKind::Submenu,
                      MenuKind::Check, MenuKind::Icon})
        EXPECT_EQ(menu_kind_from_name(menu_kind_name(kind)), kind);
    EXPECT_EQ(menu_kind_name(MenuKind::MenuItem), "MenuItem");
    EXPECT_EQ(menu_kind_from_name("menu"), std::nullopt);
    EXPECT_EQ(menu_kind_from_name("Normal"), std::nullopt);
}

TEST(MenuIds, GivenIdsAreKeptAndOthersAreGeneratedInDecimal) {
    EXPECT_EQ(MenuItem::create({.id = "save"})->id(), "save");
    // An empty id counts as given and stays empty; only a missing one is replaced by a generated
    // id.
    EXPECT_EQ(MenuItem::create({.id = ""})->id(), "");
    EXPECT_EQ(Menu::create("bar")->id(), "bar");
    EXPECT_EQ(Submenu::create({.id = "sub"})->id(), "sub");

    auto generated = MenuItem::create({});
    EXPECT_FALSE(generated->id().empty());
    // npos means that no character other than a digit was found, which is what number() depends
    // on.
    EXPECT_EQ(generated->id().find_first_not_of("0123456789"), std::string::npos);
    EXPECT_NE(generated->id()[0], '0');
}

TEST(MenuIds, ContainersAdvanceTheCounterOnceMoreForBookkeeping) {
    // Each step: what is made, and how far the counter has moved when the next
    // item draws its id.
    auto first = MenuItem::create({});
    // With n for the id of first, these three take n + 1 to n + 3, one advance each. The distances
    // hold only while nothing else draws an id in between.
    auto check = CheckMenuItem::create({});
    auto icon = IconMenuItem::create({});
    auto predefined = PredefinedMenuItem::create(PredefinedKind::Copy, std::nullopt, "App");
    EXPECT_EQ(number(*check), number(*first) + 1);
    EXPECT_EQ(number(*icon), number(*first) + 2);
    EXPECT_EQ(number(*predefined), number(*first) + 3);

    auto submenu = Submenu::create({});
    // The submenu takes n + 4 as its id and its bookkeeping uses up n + 5, so the next item gets n
    // + 6.
    EXPECT_EQ(number(*submenu), number(*first) + 4);
    auto after_submenu = MenuItem::create({});
    EXPECT_EQ(number(*after_submenu), number(*first) + 6);

    Submenu::create({.id = "named"});  // no id drawn, one bookkeeping advance
    auto after_named_submenu = MenuItem::create({});
    EXPECT_EQ(number(*after_named_submenu), number(*first) + 8);

    // The menu takes n + 9 and its bookkeeping n + 10; the named menu draws no id but still
    // advances once, over n + 11. The next item therefore gets n + 12.
    auto menu = Menu::create();
    EXPECT_EQ(number(*menu), number(*first) + 9);
    Menu::create("named");
    auto after_menus = MenuItem::create({});
    EXPECT_EQ(number(*after_menus), number(*first) + 12);

    MenuItem::create({.id = "given"});  // draws nothing
    EXPECT_EQ(number(*MenuItem::create({})), number(*first) + 13);
}

TEST(MenuIds, GeneratedIdsStayUniqueAcrossThreads) {
    constexpr int kThreads = 4;
    constexpr int kPerThread = 2000;
    // Sized before the threads start, so each thread appends only to its own inner list and needs
    // no lock. The thread index is captured by value because the loop goes on changing it.
    std::vector<std::vector<std::string>> ids(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kPerThread; ++i) ids[t].push_back(MenuItem::create({})->id());
        });
    for (auto& thread : threads) thread.join();
    // The set drops duplicates, so a single repeated id would leave fewer than 4 * 2000 = 8000
    // entries.
    std::set<std::string> all;
    for (const auto& list : ids) all.insert(list.begin(), list.end());
    EXPECT_EQ(all.size(), size_t{kThreads * kPerThread});
}

TEST(MenuItems, CreationOptionsAndDefaults) {
    auto plain = MenuItem::create({});
    EXPECT_EQ(plain->kind(), MenuKind::MenuItem);
    EXPECT_EQ(plain->text(), "");
    EXPECT_TRUE(plain->enabled());
    EXPECT_FALSE(plain->checked());
    EXPECT_EQ(plain->accelerator(), std::nullopt);
    EXPECT_EQ(plain->icon(), std::nullopt);

    auto accelerator = shell::Accelerator{shell::Modifiers{.command = true}, shell::Key::S};
    auto check = CheckMenuItem::create(
        {.text = "&Bold", .enabled = false, .checked = true, .accelerator = accelerator});
    EXPECT_EQ(check->kind(), MenuKind::Check);
    EXPECT_EQ(check->text(), "Bold");
    EXPECT_FALSE(check->enabled());
    EXPECT_TRUE(check->checked());
    EXPECT_EQ(check->accelerator(), accelerator);

    auto icon = IconMenuItem::create({.text = "Home", .icon = shell::NativeIcon::Home});
    EXPECT_EQ(icon->kind(), MenuKind::Icon);
    ASSERT_TRUE(icon->icon());
    EXPECT_EQ(std::get<shell::NativeIcon>(*icon->icon()), shell::NativeIcon::Home);
    icon->set_icon(std::nullopt);
    EXPECT_EQ(icon->icon(), std::nullopt);

    auto submenu = Submenu::create({.text = "&File"});
    EXPECT_EQ(submenu->kind(), MenuKind::Submenu);
    EXPECT_EQ(submenu->text(), "File");
    EXPECT_TRUE(submenu->enabled());
    EXPECT_TRUE(submenu->children().empty());
    EXPECT_EQ(Menu::create()->kind(), MenuKind::Menu);
}

TEST(MenuContainers, AppendPrependAndInsertPlaceChildren) {
    auto menu = Menu::create();
    ASSERT_TRUE(menu->append(item("b")));
    ASSERT_TRUE(menu->append(item("c")));
    ASSERT_TRUE(menu->prepend(item("a")));
    EXPECT_EQ(ids_of(*menu), (std::vector<std::string>{"a", "b", "c"}));

    // Two payloads inserted at position 1, the n-th at 1 + n.
    ASSERT_TRUE(menu->insert(item("x"), 1));
    // The first insert moved "b" from 1 to 2, so position 2 puts "y" between "x" and "b". A second
    // insert at 1 would reverse the two new items.
    ASSERT_TRUE(menu->insert(item("y"), 2));
    EXPECT_EQ(ids_of(*menu), (std::vector<std::string>{"a", "x", "y", "b", "c"}));

    ASSERT_TRUE(menu->insert(item("end"), 5));  // equal to the size: appends
    EXPECT_EQ(menu->children().back()->id(), "end");

    // With six children, positions 0 to 6 are accepted and 7 is the first refused; the list must
    // come out of the refusal unchanged.
    auto past = menu->insert(item("far"), 7);
    ASSERT_FALSE(past);
    EXPECT_EQ(past.error().text,
              "menu error: Cannot insert at position 7: this `Menu` or "
              "`Submenu` has 6 items");
    EXPECT_EQ(menu->children().size(), 6u);
}

TEST(MenuContainers, RemoveAndFind) {
    auto menu = Menu::create();
    auto shared = item("shared");
    auto submenu = Submenu::create({.id = "sub"});
    ASSERT_TRUE(submenu->append(item("deep")));
    for (const MenuObjectPtr& child : std::vector<MenuObjectPtr>{item("a"), shared, submenu})
        ASSERT_TRUE(menu->append(child));

    EXPECT_EQ(menu->find_child("shared"), shared);
    EXPECT_EQ(menu->find_child("sub"), submenu);
    EXPECT_EQ(menu->find_child("deep"), nullptr);  // direct children only
    EXPECT_EQ(menu->find_child("nope"), nullptr);

    auto stranger = item("shared");  // same id, another object
    // find_child goes by id while remove goes by object identity, so an equal id is not enough to
    // take out a child.
    auto refused = menu->remove(*stranger);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().text,
              "menu error: This menu item is not a child of this `Menu` or `Submenu`");
    EXPECT_FALSE(menu->remove(*submenu->children()[0]));  // a grandchild is no child
    EXPECT_EQ(menu->children().size(), 3u);

    ASSERT_TRUE(menu->remove(*shared));
    EXPECT_EQ(ids_of(*menu), (std::vector<std::string>{"a", "sub"}));

    EXPECT_EQ(menu->remove_at(2), nullptr);  // equal to the size: nothing
    EXPECT_EQ(menu->children().size(), 2u);
    EXPECT_EQ(menu->remove_at(1), submenu);
    EXPECT_EQ(ids_of(*menu), (std::vector<std::string>{"a"}));
}

// Containers share an item and do not tie it to one parent, so each entry is separate: removing
// one leaves the other entry in first and the one in second.
TEST(MenuContainers, OneItemMaySitInSeveralPlaces) {
    auto shared = item("shared");
    auto first = Menu::create();
    auto second = Submenu::create({});
    ASSERT_TRUE(first->append(shared));
    ASSERT_TRUE(first->append(shared));
    ASSERT_TRUE(second->append(shared));
    EXPECT_EQ(first->children().size(), 2u);

    ASSERT_TRUE(first->remove(*shared));  // the first occurrence only
    EXPECT_EQ(first->children().size(), 1u);
    EXPECT_EQ(second->children().front(), shared);
}

TEST(MenuContainers, RefusesMenusAndCycles) {
    auto menu = Menu::create();
    auto outer = Submenu::create({});
    auto middle = Submenu::create({});
    auto inner = Submenu::create({});
    ASSERT_TRUE(outer->append(middle));
    ASSERT_TRUE(middle->append(inner));
    ASSERT_TRUE(menu->append(outer));

    auto nested_menu = menu->append(Menu::create());
    ASSERT_FALSE(nested_menu);
    EXPECT_EQ(nested_menu.error().text,
              "menu error: A `Menu` cannot be a child of a `Menu` or `Submenu`");

    const std::string cycle = "menu error: A `Submenu` cannot be placed inside itself";
    // Two pairs place a submenu directly into itself. The other two put an ancestor into inner,
    // its parent middle and its grandparent outer, so the check has to look deeper than the direct
    // children of the submenu being placed.
    for (auto& [target, child] : std::vector<std::pair<std::shared_ptr<Submenu>, MenuObjectPtr>>{
             {outer, outer}, {inner, outer}, {inner, middle}, {middle, middle}}) {
        auto refused = target->append(child);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().text, cycle);
        EXPECT_FALSE(target->insert(child, 0));
    }
    EXPECT_EQ(inner->children().size(), 0u);
    EXPECT_EQ(outer->children().size(), 1u);

    // The same submenu beside itself is no cycle.
    ASSERT_TRUE(menu->append(inner));
    EXPECT_TRUE(menu->contains(*inner));
    EXPECT_FALSE(inner->contains(*menu));

    auto refused = menu->append(nullptr);
    EXPECT_FALSE(refused);
}

TEST(MenuChanges, HandlersHearActualChanges) {
    auto check = CheckMenuItem::create({.text = "A"});
    std::vector<MenuChange> heard;
    check->add_change_handler([&](MenuObject& object, MenuChange change) {
        EXPECT_EQ(&object, check.get());
        heard.push_back(change);
    });

    check->set_text("A");  // unchanged: nothing to re-render
    check->set_text("&B");
    check->set_enabled(true);
    check->set_enabled(false);
    check->set_checked(true);
    check->set_checked(true);
    check->set_accelerator(shell::Accelerator{{}, shell::Key::F2});
    check->set_accelerator(std::nullopt);
    // Eight setter calls give five notices. The repeated "A", the enabled state that was already
    // true and the second set_checked(true) change nothing; setting the accelerator and clearing
    // it count separately.
    EXPECT_EQ(heard,
              (std::vector<MenuChange>{MenuChange::Text, MenuChange::Enabled, MenuChange::Checked,
                                       MenuChange::Accelerator, MenuChange::Accelerator}));

    auto menu = Menu::create();
    int children_changes = 0;
    menu->add_change_handler([&](MenuObject&, MenuChange change) {
        EXPECT_EQ(change, MenuChange::Children);
        ++children_changes;
    });
    ASSERT_TRUE(menu->append(check));
    ASSERT_TRUE(menu->prepend(item("a")));
    EXPECT_FALSE(menu->insert(item("b"), 9));  // refused: no change
    EXPECT_FALSE(menu->remove(*item("c")));
    EXPECT_EQ(menu->remove_at(5), nullptr);
    ASSERT_TRUE(menu->remove(*check));
    EXPECT_NE(menu->remove_at(0), nullptr);
    // Four successful edits are counted: append, prepend, remove and remove_at(0), which by then
    // takes out "a". The three failed ones leave the list alone and stay silent.
    EXPECT_EQ(children_changes, 4);
}

TEST(MenuChanges, HandlersMayRemoveHandlersWhileNotified) {
    auto submenu = Submenu::create({});
    int first_calls = 0;
    int second_calls = 0;
    // Declared ahead of the first handler, which captures both ids by reference. It reads them
    // only when a change arrives, and by then both registrations have stored their values.
    uint64_t second = 0;
    uint64_t first = submenu->add_change_handler([&](MenuObject& object, MenuChange) {
        ++first_calls;
        object.remove_change_handler(first);
        object.remove_change_handler(second);
    });
    second = submenu->add_change_handler([&](MenuObject&, MenuChange) { ++second_calls; });

    submenu->set_text("one");
    submenu->set_text("two");
    EXPECT_EQ(first_calls, 1);
    EXPECT_EQ(second_calls, 0);  // removed before its turn came
}

TEST(MenuImages, BytesMustMatchTheDimensions) {
    auto image = RgbaImage::create(std::vector<uint8_t>(2 * 3 * 4, 7), 2, 3);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width(), 2u);
    EXPECT_EQ(image->height(), 3u);
    EXPECT_EQ(image->rgba().size(), 24u);
    EXPECT_TRUE(RgbaImage::create({}, 0, 0));

    struct Case {
        size_t bytes;
        uint32_t width;
        uint32_t height;
        const char* error;
    };
    // The length is tested before the dimensions: 6 bytes leave a remainder of 2, whatever the
    // size. Eight bytes are 2 pixels where 2 x 2 needs 4. In 32 bits 65536 x 65536 would come out
    // as 0, so the expected count in the message shows that a wider type is used.
    const Case cases[] = {
        {6, 1, 1,
         "The length of the `rgba` argument (6) isn't divisible by 4, making it impossible to "
         "interpret as 32bpp RGBA pixels."},
        {8, 2, 2,
         "The specified dimensions (2x2) don't match the number of pixels supplied by the "
         "`rgba` argument (2). For those dimensions, the expected pixel count is 4."},
        // The product of two large dimensions must not wrap around to match.
        {4, 65536, 65536,
         "The specified dimensions (65536x65536) don't match the number of pixels supplied by "
         "the `rgba` argument (1). For those dimensions, the expected pixel count is "
         "4294967296."},
    };
    for (const auto& c : cases) {
        // Parentheses matter here: they make a vector of c.bytes zero bytes, while braces would
        // ask for a single element with that value.
        auto refused = RgbaImage::create(std::vector<uint8_t>(c.bytes), c.width, c.height);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().text, c.error);
    }
}

TEST(MenuAccelerators, ShownFormFollowsTheDesktop) {
    auto save = MenuItem::create(
        {.accelerator = shell::Accelerator{shell::Modifiers{.command = true}, shell::Key::S}});
    auto ctrl_s = shell::Accelerator{shell::Modifiers{.control = true}, shell::Key::S};
    EXPECT_EQ(shown_accelerator(*save, shell::MenuPlatform::Linux), ctrl_s);
    EXPECT_EQ(shown_accelerator(*save, shell::MenuPlatform::MacOS), save->accelerator());
    EXPECT_EQ(shown_accelerator(*MenuItem::create({}), shell::MenuPlatform::Linux), std::nullopt);

    // A predefined item can have its own form per desktop: F11 is not its macOS combination with
    // the modifiers swapped, so translating Cmd to Ctrl would not be enough here.
    auto fullscreen = PredefinedMenuItem::create(PredefinedKind::Fullscreen, std::nullopt, "");
    EXPECT_EQ(shown_accelerator(*fullscreen, shell::MenuPlatform::Linux),
              (shell::Accelerator{{}, shell::Key::F11}));

    save->set_accelerator(std::nullopt);
    EXPECT_EQ(shown_accelerator(*save, shell::MenuPlatform::Linux), std::nullopt);
}

}  // namespace
}  // namespace orvelin::shell
