// Putting items into menus and taking them out: append, prepend, insert,
// remove, remove_at, items and get, and the item payload shapes.

#include <gtest/gtest.h>

#include "unit/menus/menu_fixture.h"

namespace orvelin::menus::testing {
namespace {

using shell::MenuKind;

// Checks how item payloads become children of a Menu or Submenu and how children are listed, found
// and removed. Most tests build a small menu, send one command through the bridge, then read the
// container object directly to see what really changed. Payload shapes are read for the whole list
// before any item is made, while resolving and placing happen item by item, so a failure leaves
// nothing behind in the first stage but keeps earlier items in the second. Listing commands hand
// out resource ids that later commands can use.
class MenuItemsTest : public MenuTest {
protected:
    // A menu with three items "a", "b", "c".
    ResourceId abc_menu() {
        // The ids are given explicitly so that order can be compared as plain strings; generated
        // ids would differ from item to item.
        return make_rid("Menu", {{"items",
                                  {{{"text", "a"}, {"id", "a"}},
                                   {{"text", "b"}, {"id", "b"}},
                                   {{"text", "c"}, {"id", "c"}}}}});
    }
    // Reads the live object instead of calling `items`, which would add new resource ids to the
    // table. The rid must name a Menu or Submenu, since `container` gives null for other objects
    // and the loop would dereference it.
    std::vector<std::string> child_ids(ResourceId rid) {
        std::vector<std::string> ids;
        for (const auto& child : container(rid)->children()) ids.push_back(child->id());
        return ids;
    }
};

TEST_F(MenuItemsTest, PayloadShapesAreMatchedInOrder) {
    auto existing = make("Check", {{"text", "existing"}});
    auto menu = make_rid("Menu");
    // One entry can fit several shapes, so the order of matching decides. The second entry has
    // `item`, `text` and `checked` and could be read as predefined, check or plain; it must come
    // out as predefined.
    const Json items = Json::array({
        Json::array({existing[0], "Check"}),                      // existing item
        {{"item", "Paste"}, {"text", "Put"}, {"checked", true}},  // predefined before check
        {{"text", "chk"}, {"checked", false}, {"icon", "Add"}},   // check before icon
        {{"text", "ico"}, {"icon", "Add"}, {"items", {{{"text", "lost"}}}}},  // icon before submenu
        {{"text", "sub"},
         {"items", {{{"text", "inner"}}}},
         {"accelerator", 5}},                           // unknown members ignored
        {{"text", "plain"}, {"extra", {1, 2}}},         // normal
        {{"text", "not a check"}, {"checked", "yes"}},  // a bad member: the next shape
        {{"text", "bad icon"}, {"icon", false}},
        {{"item", "Nope"}, {"text", "no such predefined"}},
    });
    EXPECT_EQ(ok("append", {{"rid", menu}, {"kind", "Menu"}, {"items", items}}), nullptr);

    const auto& children = container(menu)->children();
    std::vector<MenuKind> kinds;
    for (const auto& child : children) kinds.push_back(child->kind());
    // The last three entries each have one member that spoils the special shape: `checked` is no
    // boolean, `icon` is false, `item` is unknown. Their `text` is still valid, so they fall
    // through to a plain MenuItem.
    EXPECT_EQ(kinds,
              (std::vector<MenuKind>{MenuKind::Check, MenuKind::Predefined, MenuKind::Check,
                                     MenuKind::Icon, MenuKind::Submenu, MenuKind::MenuItem,
                                     MenuKind::MenuItem, MenuKind::MenuItem, MenuKind::MenuItem}));
    // Pointer equality shows that a [rid, kind] pair places the existing object itself, not a copy
    // of it.
    EXPECT_EQ(children[0], object(existing[0]));
    EXPECT_EQ(children[1]->text(), "Put");
    // The last four children share a kind, so the texts are needed to tell that each came from the
    // expected entry.
    EXPECT_EQ(children[6]->text(), "not a check");
    EXPECT_EQ(children[8]->text(), "no such predefined");
    EXPECT_TRUE(std::static_pointer_cast<shell::MenuContainer>(children[4])->children().size() ==
                1);
}

TEST_F(MenuItemsTest, APayloadOfNoShapeIsAnArgumentError) {
    auto menu = abc_menu();
    const std::string reason =
        "invalid args `items` for command `append`: data did not match any variant of untagged "
        "enum "
        "MenuItemPayloadKind";
    // The bad values cover each way to miss every shape: not an object or pair, an object without
    // `text`, a `text` of the wrong type, a pair with an unknown kind, and a pair that is too
    // short.
    for (const Json& bad :
         {Json(5), Json("text"), Json(nullptr), Json::object({{"id", "x"}}),
          Json::object({{"text", 1}}), Json::array({1, "Tray"}), Json::array({1})}) {
        // A valid entry comes first on purpose. If items were made while the list was being read,
        // it would already be in the menu when the bad one is met.
        EXPECT_EQ(error("append",
                        {{"rid", menu}, {"kind", "Menu"}, {"items", {{{"text", "first"}}, bad}}}),
                  reason)
            << bad.dump();
    }
    // Shapes are read before anything is made, so nothing was appended.
    EXPECT_EQ(child_ids(menu), (std::vector<std::string>{"a", "b", "c"}));
}

TEST_F(MenuItemsTest, AppendPrependAndInsertPlaceInOrder) {
    auto menu = abc_menu();
    ok("append", {{"rid", menu},
                  {"kind", "Menu"},
                  {"items", {{{"text", "y"}, {"id", "y"}}, {{"text", "z"}, {"id", "z"}}}}});
    // Each item goes to the very front in turn, so the given order is reversed: after `2` the menu
    // starts 2, a, and after `1` it starts 1, 2, a.
    ok("prepend", {{"rid", menu},
                   {"kind", "Menu"},
                   {"items", {{{"text", "2"}, {"id", "2"}}, {{"text", "1"}, {"id", "1"}}}}});
    EXPECT_EQ(child_ids(menu), (std::vector<std::string>{"1", "2", "a", "b", "c", "y", "z"}));

    auto three = abc_menu();
    // Unlike prepend, insert keeps the given order, because the position moves on with each item:
    // `p` lands at 1 and `q` at 2.
    ok("insert", {{"rid", three},
                  {"kind", "Menu"},
                  {"position", 1},
                  {"items", {{{"text", "p"}, {"id", "p"}}, {{"text", "q"}, {"id", "q"}}}}});
    EXPECT_EQ(child_ids(three), (std::vector<std::string>{"a", "p", "q", "b", "c"}));

    // Inserting at the end appends.
    ok("insert", {{"rid", three},
                  {"kind", "Menu"},
                  {"position", 5},
                  {"items", {{{"text", "e"}, {"id", "e"}}}}});
    // The menu held five children, so position 5, equal to the count, was still accepted.
    EXPECT_EQ(child_ids(three).back(), "e");

    auto submenu = make_rid("Submenu", {{"text", "S"}});
    ok("append", {{"rid", submenu}, {"kind", "Submenu"}, {"items", {{{"item", "Separator"}}}}});
    EXPECT_EQ(container(submenu)->children().size(), 1u);
}

TEST_F(MenuItemsTest, InsertPastTheEndFailsAndInsertsNothing) {
    auto menu = abc_menu();
    // With three children the valid positions are 0 to 3, so 4 is the first one refused. The
    // payload carries a handler so that the last check can tell whether the item was made.
    EXPECT_EQ(
        error("insert", {{"rid", menu},
                         {"kind", "Menu"},
                         {"position", 4},
                         {"items", {{{"text", "x"}, {"id", "x"}, {"handler", "__CHANNEL__:3"}}}}}),
        "menu error: position 4 is out of range (3 items)");
    // The range is checked even when there is nothing to insert.
    EXPECT_EQ(error("insert",
                    {{"rid", menu}, {"kind", "Menu"}, {"position", 99}, {"items", Json::array()}}),
              "menu error: position 99 is out of range (3 items)");
    EXPECT_EQ(child_ids(menu), (std::vector<std::string>{"a", "b", "c"}));
    // The position must be checked before the item is made; otherwise the refused call would leave
    // a channel registered for `x`.
    EXPECT_FALSE(menus.channel_registry().find("x").has_value());
}

TEST_F(MenuItemsTest, TheFirstFailingPayloadEndsTheCallAndEarlierItemsStay) {
    auto menu = abc_menu();
    // All three payloads have a valid shape, so the failure comes only when 777 is looked up. By
    // then `kept` has been placed, and `never` is not reached.
    EXPECT_EQ(error("append", {{"rid", menu},
                               {"kind", "Menu"},
                               {"items",
                                {{{"text", "kept"}, {"id", "kept"}, {"handler", "__CHANNEL__:4"}},
                                 Json::array({777, "MenuItem"}),
                                 {{"text", "never"}, {"id", "never"}}}}}),
              invalid_rid(777));
    EXPECT_EQ(child_ids(menu), (std::vector<std::string>{"a", "b", "c", "kept"}));
    // The item that stays in the menu keeps its channel too, so its events can still reach the
    // page.
    EXPECT_TRUE(menus.channel_registry().find("kept").has_value());

    // A menu cannot go inside itself, and a Menu cannot be a child.
    auto submenu = make("Submenu", {{"text", "S"}});
    EXPECT_EQ(error("append", {{"rid", submenu[0]},
                               {"kind", "Submenu"},
                               {"items", {Json::array({submenu[0], "Submenu"})}}}),
              "menu error: A `Submenu` cannot be placed inside itself");
    // The rid is valid and the pair parses; it is the kind `Menu` that is refused as a child.
    EXPECT_EQ(error("append",
                    {{"rid", menu}, {"kind", "Menu"}, {"items", {Json::array({menu, "Menu"})}}}),
              "unexpected menu item kind");
}

TEST_F(MenuItemsTest, RemoveTakesOnlyDirectChildren) {
    auto item = make("MenuItem", {{"text", "x"}});
    auto menu = make_rid("Menu", {{"items", {Json::array({item[0], "MenuItem"})}}});
    auto other = make_rid("Menu");

    // The item exists and its kind matches, but its parent is another menu, so this reaches the
    // check for direct children.
    EXPECT_EQ(error("remove", {{"rid", other}, {"kind", "Menu"}, {"item", {item[0], "MenuItem"}}}),
              "menu error: This menu item is not a child of this `Menu` or `Submenu`");
    EXPECT_EQ(error("remove", {{"rid", menu}, {"kind", "Menu"}, {"item", {item[0], "Menu"}}}),
              "unexpected menu item kind");
    // The stated kind must match the object. A MenuItem asked for as a Check is reported like an
    // unknown id.
    EXPECT_EQ(error("remove", {{"rid", menu}, {"kind", "Menu"}, {"item", {item[0], "Check"}}}),
              invalid_rid(item[0]));
    // This succeeds only because the refused calls above left the item in its menu.
    EXPECT_EQ(ok("remove", {{"rid", menu}, {"kind", "Menu"}, {"item", {item[0], "MenuItem"}}}),
              nullptr);
    EXPECT_TRUE(container(menu)->children().empty());
}

TEST_F(MenuItemsTest, RemoveAtAnswersTheItemOrNull) {
    auto menu = abc_menu();
    // The children sit at 0 to 2. Removing at 3 answers null, whereas inserting past the end is an
    // error.
    EXPECT_EQ(ok("remove_at", {{"rid", menu}, {"kind", "Menu"}, {"position", 3}}), nullptr);
    EXPECT_EQ(child_ids(menu).size(), 3u);

    auto removed = ok("remove_at", {{"rid", menu}, {"kind", "Menu"}, {"position", 1}});
    ASSERT_EQ(removed.size(), 3u);
    EXPECT_EQ(removed[1], "b");
    EXPECT_EQ(removed[2], "MenuItem");
    // The item has left the menu but lives on under the answered rid, so the page can still use it
    // or place it elsewhere.
    EXPECT_EQ(object(removed[0])->id(), "b");
    EXPECT_EQ(child_ids(menu), (std::vector<std::string>{"a", "c"}));

    // A negative position is refused while the arguments are read as u64, before the menu is
    // touched.
    EXPECT_EQ(error("remove_at", {{"rid", menu}, {"kind", "Menu"}, {"position", -1}}),
              "invalid args `position` for command `remove_at`: invalid value: integer `-1`, "
              "expected u64");
}

TEST_F(MenuItemsTest, ItemsAndGetListDirectChildrenOnly) {
    auto menu = make_rid(
        "Menu",
        {{"items",
          {{{"text", "top"}, {"id", "top"}},
           {{"text", "sub"}, {"id", "sub"}, {"items", {{{"text", "deep"}, {"id", "deep"}}}}}}}});
    auto items = ok("items", {{"rid", menu}, {"kind", "Menu"}});
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0][1], "top");
    EXPECT_EQ(items[1][1], "sub");
    EXPECT_EQ(items[1][2], "Submenu");

    auto found = ok("get", {{"rid", menu}, {"kind", "Menu"}, {"id", "sub"}});
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[2], "Submenu");
    // Each answer hands out its own rid, even for the same child, so rids cannot be compared to
    // tell whether two items are the same.
    EXPECT_NE(found[0], items[1][0]);
    EXPECT_EQ(ok("get", {{"rid", menu}, {"kind", "Menu"}, {"id", "deep"}}), nullptr);
    // The nested item is found once the search starts from the submenu, using the rid that `get`
    // answered.
    EXPECT_EQ(ok("get", {{"rid", found[0]}, {"kind", "Submenu"}, {"id", "deep"}})[1], "deep");
}

TEST_F(MenuItemsTest, ContainerCommandsCheckTheKindThenTheId) {
    auto menu = abc_menu();
    auto item = make_rid("MenuItem");
    struct Case {
        Json payload;
        std::string text;
    };
    // The row with rid 1234 and kind `Check` fixes the order of the checks: neither is acceptable,
    // and the kind is what gets reported. Kind names are also case-sensitive, so `menu` is an
    // unknown variant.
    const std::vector<Case> cases = {
        {{{"rid", menu}, {"kind", "MenuItem"}}, "unexpected menu item kind"},
        {{{"rid", 1234}, {"kind", "Check"}}, "unexpected menu item kind"},
        {{{"rid", menu}, {"kind", "Submenu"}}, invalid_rid(menu)},
        {{{"rid", item}, {"kind", "Menu"}}, invalid_rid(item)},
        {{{"rid", 1234}, {"kind", "Menu"}}, invalid_rid(1234)},
        {{{"kind", "Menu"}},
         "invalid args `rid` for command `items`: command items missing required key rid"},
        {{{"rid", menu}, {"kind", "menu"}},
         "invalid args `kind` for command `items`: unknown variant `menu`, expected one of `Menu`, "
         "`MenuItem`, "
         "`Predefined`, `Submenu`, `Check`, `Icon`"},
    };
    for (const auto& c : cases) EXPECT_EQ(error("items", c.payload), c.text) << c.payload.dump();

    // Ids are looked up in the calling web view's table only.
    app.app->registry().add_webview("side", "main", nullptr);
    // The same number that works from main is invalid from `side`. The answer's data is JSON text,
    // so the expected message is dumped to gain its quotes.
    auto elsewhere = call("plugin:menu|items", {{"rid", menu}, {"kind", "Menu"}}, "side");
    ASSERT_TRUE(elsewhere.has_value());
    EXPECT_EQ(elsewhere->data(), Json(invalid_rid(menu)).dump());
    // A call from a web view that does not exist still gets an answer, so the caller is not left
    // waiting.
    auto gone =
        call("plugin:menu|items", {{"rid", menu}, {"kind", "Menu"}}, "no-such-webview", "main");
    ASSERT_TRUE(gone.has_value());
    EXPECT_EQ(gone->data(), "\"failed to acquire webview reference\"");
}

}  // namespace
}  // namespace orvelin::menus::testing
