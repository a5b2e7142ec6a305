// "new" and create_default: what each kind is made with, and the failures
// that must leave the caller's table and the channel registry as they were.

#include <gtest/gtest.h>

#include "unit/menus/menu_fixture.h"

namespace orvelin::menus::testing {
namespace {

using shell::MenuKind;

// Checks what `new` and `create_default` build from their arguments, and that a refused `new`
// leaves no trace. Successful calls answer a resource id and a menu id; the tests turn the first
// into the live object through the main web view's table and inspect that. Failures are run as a
// table of payloads, with the sizes of the resource table and the channel registry compared after
// each one. Icons get most of the cases, since they may be a native name, pixels or the rid of an
// image resource.
class MenuNewTest : public MenuTest {};

TEST_F(MenuNewTest, MenuItemWithoutOptionsHasDefaults) {
    // `make` leaves the `options` key out altogether when none are given, and passes channel 7 as
    // the handler.
    auto answer = make("MenuItem");
    ASSERT_TRUE(answer.is_array());
    ASSERT_EQ(answer.size(), 2u);
    auto rid = answer[0].get<ResourceId>();
    auto id = answer[1].get<std::string>();
    // A generated id is a decimal number.
    EXPECT_FALSE(id.empty());
    // Finding no character outside the digits would also be true of an empty id, which is why
    // emptiness is checked separately first.
    EXPECT_EQ(id.find_first_not_of("0123456789"), std::string::npos) << id;

    EXPECT_EQ(ok("text", {{"rid", rid}, {"kind", "MenuItem"}}), "");
    EXPECT_EQ(ok("is_enabled", {{"rid", rid}, {"kind", "MenuItem"}}), true);
    EXPECT_EQ(object(rid)->id(), id);
    EXPECT_FALSE(object(rid)->accelerator().has_value());
    // The channel is registered under the generated id, so an item made without an id can still
    // send events.
    EXPECT_TRUE(menus.channel_registry().find(id).has_value());

    // A null options value is the same as none.
    EXPECT_EQ(ok("new", {{"kind", "MenuItem"}, {"options", nullptr}, {"handler", "__CHANNEL__:1"}})
                  .size(),
              2u);
}

TEST_F(MenuNewTest, EachKindTakesItsOptions) {
    // A Menu takes only its id and items.
    auto menu = make(
        "Menu",
        {{"id", "bar"}, {"text", "ignored"}, {"items", {{{"text", "A"}}, {{"item", "Copy"}}}}});
    EXPECT_EQ(menu[1], "bar");
    auto bar = container(menu[0]);
    ASSERT_EQ(bar->children().size(), 2u);
    EXPECT_EQ(bar->children()[0]->kind(), MenuKind::MenuItem);
    EXPECT_EQ(bar->children()[1]->text(), "Copy");
    // The `text` option was accepted without an error but has no effect on a Menu.
    EXPECT_EQ(bar->text(), "");

    auto submenu = object(make_rid("Submenu", {{"id", "file"},
                                               {"text", "&File"},
                                               {"enabled", false},
                                               {"icon", "Folder"},
                                               {"items", {{{"text", "Open"}}}}}));
    EXPECT_EQ(submenu->id(), "file");
    // A single ampersand marks a mnemonic and is dropped from the text, so `&File` reads back as
    // `File`.
    EXPECT_EQ(submenu->text(), "File");
    EXPECT_FALSE(submenu->enabled());
    ASSERT_TRUE(submenu->icon().has_value());
    // `std::get` throws if the icon holds pixels, so this line also checks that the name was taken
    // as a native icon.
    EXPECT_EQ(std::get<shell::NativeIcon>(*submenu->icon()), shell::NativeIcon::Folder);
    EXPECT_EQ(std::static_pointer_cast<shell::MenuContainer>(submenu)->children().size(), 1u);

    // Here the kind is fixed by the caller, so `checked` is ignored. In a list of item payloads
    // the same member would turn the entry into a check item.
    auto item = object(make_rid(
        "MenuItem", {{"text", "Sa&ve"}, {"accelerator", "CmdOrCtrl+S"}, {"checked", true}}));
    EXPECT_EQ(item->text(), "Save");
    ASSERT_TRUE(item->accelerator().has_value());
    // `CmdOrCtrl` is resolved when the accelerator is read, and its text form names the concrete
    // key, Cmd.
    EXPECT_EQ(shell::accelerator_text(*item->accelerator()), "Cmd+S");
    EXPECT_FALSE(item->checked());

    auto check = object(make_rid("Check", {{"text", "Wrap"}, {"checked", true}}));
    EXPECT_TRUE(check->checked());
    EXPECT_FALSE(object(make_rid("Check", {{"text", "Off"}}))->checked());

    // An icon item without an icon shows the native "User" icon.
    auto icon = object(make_rid("Icon", {{"text", "Me"}}));
    ASSERT_TRUE(icon->icon().has_value());
    EXPECT_EQ(std::get<shell::NativeIcon>(*icon->icon()), shell::NativeIcon::User);
    // One pixel takes four bytes, so a 1 by 1 image needs exactly the four values given here.
    auto pixels = object(make_rid(
        "Icon", {{"text", "Px"}, {"icon", {{"rgba", {1, 2, 3, 4}}, {"width", 1}, {"height", 1}}}}));
    ASSERT_TRUE(pixels->icon().has_value());
    EXPECT_EQ(std::get<shell::RgbaImage>(*pixels->icon()).rgba(),
              (std::vector<uint8_t>{1, 2, 3, 4}));
}

TEST_F(MenuNewTest, PredefinedItemsTakeTheirDefaultLabelOrTheGivenText) {
    auto copy = make("Predefined", {{"item", "Copy"}});
    EXPECT_EQ(ok("text", {{"rid", copy[0]}, {"kind", "Predefined"}}), "Copy");
    // The static cast does no check of its own; it is valid because the object was just made with
    // the kind Predefined.
    auto copy_object = std::static_pointer_cast<shell::PredefinedMenuItem>(object(copy[0]));
    EXPECT_EQ(copy_object->predefined_kind(), shell::PredefinedKind::Copy);

    // The default label of Quit includes the application's name, while Copy above is the bare
    // word.
    EXPECT_EQ(object(make_rid("Predefined", {{"item", "Quit"}}))->text(), "Quit Orvelin");
    // A doubled ampersand stands for a literal one, so `&&` comes out as a single `&` and is not
    // dropped like a mnemonic mark.
    EXPECT_EQ(object(make_rid("Predefined", {{"item", "Cut"}, {"text", "Snip && Keep"}}))->text(),
              "Snip & Keep");

    // For About, `item` is an object with one key instead of a string, and the value under that
    // key is the metadata. Members it does not know are skipped.
    auto about = std::static_pointer_cast<shell::PredefinedMenuItem>(object(
        make_rid("Predefined",
                 {{"item",
                   {{"About",
                     {{"name", "X"},
                      {"version", "1"},
                      {"unknown", 1},
                      {"icon", {{"rgba", {0, 0, 0, 255}}, {"width", 1}, {"height", 1}}}}}}}})));
    // The label uses the application's name, not the `name` from the metadata, which is X here.
    EXPECT_EQ(about->text(), "About Orvelin");
    ASSERT_TRUE(about->about_metadata().has_value());
    EXPECT_EQ(about->about_metadata()->name, "X");
    EXPECT_EQ(about->about_metadata()->version, "1");
    ASSERT_TRUE(about->about_metadata()->icon.has_value());
    EXPECT_EQ(about->about_metadata()->icon->width(), 1u);

    // Null metadata still makes an About item; it just carries none, which differs from metadata
    // with empty fields.
    auto bare_about = std::static_pointer_cast<shell::PredefinedMenuItem>(
        object(make_rid("Predefined", {{"item", {{"About", nullptr}}}})));
    EXPECT_FALSE(bare_about->about_metadata().has_value());
}

TEST_F(MenuNewTest, FailuresAnswerAnErrorAndAddNothing) {
    // The four bytes sent make one pixel, while 2 by 2 needs four. The message counts pixels, not
    // bytes.
    const std::string dims =
        "The specified dimensions (2x2) don't match the number of pixels supplied by the `rgba` "
        "argument (1). "
        "For those dimensions, the expected pixel count is 4.";
    // `what` names the row in failure output, `payload` is sent to `new` as it stands, and `text`
    // must match the whole error.
    struct Case {
        const char* what;
        Json payload;
        std::string text;
    };
    // Texts that start with `invalid args` come from reading the arguments. The others, such as a
    // file path given as an icon or a wrong pixel count, concern values whose shape was accepted
    // but which could not be used.
    const std::vector<Case> cases = {
        {"predefined without item",
         {{"kind", "Predefined"}, {"options", {{"text", "x"}}}, {"handler", "__CHANNEL__:1"}},
         "invalid args `options` for command `new`: a Predefined item needs `item`"},
        {"predefined without options",
         {{"kind", "Predefined"}, {"handler", "__CHANNEL__:1"}},
         "invalid args `options` for command `new`: a Predefined item needs `item`"},
        {"unknown kind",
         {{"kind", "Tray"}, {"handler", "__CHANNEL__:1"}},
         "invalid args `kind` for command `new`: unknown variant `Tray`, expected one of `Menu`, "
         "`MenuItem`, "
         "`Predefined`, `Submenu`, `Check`, `Icon`"},
        {"no handler",
         {{"kind", "MenuItem"}},
         "invalid args `handler` for command `new`: command new missing required key handler"},
        {"bad handler",
         {{"kind", "MenuItem"}, {"handler", "__CHANNEL__:x"}},
         "invalid args `handler` for command `new`: invalid channel value `__CHANNEL__:x`, "
         "expected a string in the "
         "`__CHANNEL__:ID` format"},
        {"options not an object",
         {{"kind", "MenuItem"}, {"options", 3}, {"handler", "__CHANNEL__:1"}},
         "invalid args `options` for command `new`: invalid type: integer `3`, expected struct "
         "NewOptions"},
        {"text not a string",
         {{"kind", "MenuItem"}, {"options", {{"text", 3}}}, {"handler", "__CHANNEL__:1"}},
         "invalid args `options` for command `new`: invalid type: integer `3`, expected a string"},
        {"unknown predefined",
         {{"kind", "Predefined"}, {"options", {{"item", "Print"}}}, {"handler", "__CHANNEL__:1"}},
         "invalid args `options` for command `new`: unknown predefined item \"Print\""},
        {"icon path",
         {{"kind", "Icon"}, {"options", {{"icon", "/tmp/icon.png"}}}, {"handler", "__CHANNEL__:1"}},
         "expected RGBA image data, found a file path"},
        {"icon bytes",
         {{"kind", "Icon"},
          {"options", {{"icon", {137, 80, 78, 71}}}},
          {"handler", "__CHANNEL__:1"}},
         "expected RGBA image data, found raw bytes"},
        {"icon of no shape",
         {{"kind", "Icon"}, {"options", {{"icon", true}}}, {"handler", "__CHANNEL__:1"}},
         "invalid args `options` for command `new`: data did not match any variant of untagged "
         "enum Icon"},
        {"icon rid unknown",
         {{"kind", "Icon"}, {"options", {{"icon", 12345}}}, {"handler", "__CHANNEL__:1"}},
         invalid_rid(12345)},
        {"rgba not divisible",
         {{"kind", "Submenu"},
          {"options", {{"icon", {{"rgba", {1, 2, 3}}, {"width", 1}, {"height", 1}}}}},
          {"handler", "__CHANNEL__:1"}},
         "The length of the `rgba` argument (3) isn't divisible by 4, making it impossible to "
         "interpret as 32bpp RGBA "
         "pixels."},
        {"rgba wrong size",
         {{"kind", "Icon"},
          {"options", {{"icon", {{"rgba", {1, 2, 3, 4}}, {"width", 2}, {"height", 2}}}}},
          {"handler", "__CHANNEL__:1"}},
         dims},
        // A child that fails ends the call: its parent is not handed out either.
        {"child fails",
         {{"kind", "Menu"},
          {"options",
           {{"items",
             {{{"text", "ok"}, {"handler", "__CHANNEL__:9"}, {"id", "kept?"}},
              {{"text", "bad"}, {"icon", "/x.png"}}}}}},
          {"handler", "__CHANNEL__:1"}},
         "expected RGBA image data, found a file path"},
        {"child is a menu",
         {{"kind", "Menu"},
          {"options", {{"items", {Json::array({1, "Menu"})}}}},
          {"handler", "__CHANNEL__:1"}},
         "unexpected menu item kind"},
    };
    // The sizes are taken as a baseline instead of being assumed to be zero, since start-up has
    // already built menus.
    const size_t entries = table().size();
    const size_t channels_before = menus.channel_registry().size();
    for (const auto& c : cases) {
        // The sizes are compared inside the loop, so an entry left behind is reported against the
        // row that caused it.
        EXPECT_EQ(error("new", c.payload), c.text) << c.what;
        EXPECT_EQ(table().size(), entries) << c.what;
        EXPECT_EQ(menus.channel_registry().size(), channels_before) << c.what;
    }
    // The first child of the `child fails` row was valid and had a handler, yet its channel must
    // not remain once its sibling fails. This differs from `append`, where items placed before the
    // failure keep their channels.
    EXPECT_FALSE(menus.channel_registry().find("kept?").has_value());
}

TEST_F(MenuNewTest, IconsFromImageResourcesOfTheCallingWebView) {
    auto image = call("plugin:image|new", {{"rgba", {9, 9, 9, 9}}, {"width", 1}, {"height", 1}});
    // The answer must exist and be a success before its data is parsed as a rid in the next line.
    ASSERT_TRUE(image && !image->is_error());
    auto image_rid = Json::parse(image->data()).get<ResourceId>();
    // A number given as `icon` is taken as the rid of an image resource, looked up in the table of
    // the web view that makes the call.
    auto item = object(make_rid("Icon", {{"text", "img"}, {"icon", image_rid}}));
    ASSERT_TRUE(item->icon().has_value());
    EXPECT_EQ(std::get<shell::RgbaImage>(*item->icon()).rgba(), (std::vector<uint8_t>{9, 9, 9, 9}));

    // An image whose bytes do not fill its dimensions is refused when it becomes an icon.
    auto short_image =
        call("plugin:image|new", {{"rgba", {1, 2, 3, 4}}, {"width", 2}, {"height", 1}});
    // Making the image succeeded although its four bytes hold one pixel and 2 by 1 needs two. The
    // mismatch only shows when the image is turned into an icon.
    auto short_rid = Json::parse(short_image->data()).get<ResourceId>();
    EXPECT_EQ(
        error("new",
              {{"kind", "Icon"}, {"options", {{"icon", short_rid}}}, {"handler", "__CHANNEL__:1"}}),
        "The specified dimensions (2x1) don't match the number of pixels supplied by the `rgba` "
        "argument (1). "
        "For those dimensions, the expected pixel count is 2.");

    // A menu is not an image.
    auto menu_rid = make_rid("Menu");
    // The rid is live but belongs to a menu, and it gets the same answer as an id that does not
    // exist.
    EXPECT_EQ(
        error("new",
              {{"kind", "Icon"}, {"options", {{"icon", menu_rid}}}, {"handler", "__CHANNEL__:1"}}),
        invalid_rid(menu_rid));
}

TEST_F(MenuNewTest, CreateDefaultMakesANewSeparateMenuBar) {
    auto first = ok("create_default", Json::object());
    auto second = ok("create_default", Json::object());
    ASSERT_EQ(first.size(), 2u);
    EXPECT_NE(first[0], second[0]);
    // The menu ids differ as well as the rids, so the two calls made two menus and not two handles
    // to one.
    EXPECT_NE(first[1], second[1]);
    // Making a default menu does not install it; the bar on screen is still a different object.
    EXPECT_NE(object(first[0]), host.menu_bar);

    auto items = ok("items", {{"rid", first[0]}, {"kind", "Menu"}});
    ASSERT_EQ(items.size(), 6u);
    std::vector<std::string> titles;
    for (const auto& entry : items) {
        // Each entry is a rid, an id and a kind. The ASSERT guards the indexing of the entry that
        // follows.
        ASSERT_EQ(entry.size(), 3u);
        EXPECT_EQ(entry[2], "Submenu");
        // The title is not part of the entry, so it is asked for through the listed rid, which
        // also shows that the rid can be used at once.
        titles.push_back(ok("text", {{"rid", entry[0]}, {"kind", "Submenu"}}).get<std::string>());
    }
    EXPECT_EQ(titles,
              (std::vector<std::string>{"Orvelin", "File", "Edit", "View", "Window", "Help"}));
    // These two ids are fixed, while the menu's own id is new each time. Installing a bar relies
    // on them to find the submenus to register as Window and Help.
    EXPECT_EQ(items[4][1], "__bridge_window_menu__");
    EXPECT_EQ(items[5][1], "__bridge_help_menu__");

    // Asking again hands out new ids for the same submenus.
    auto again = ok("items", {{"rid", first[0]}, {"kind", "Menu"}});
    EXPECT_NE(again[0][0], items[0][0]);
    // Different rids lead to the same object, so a change made through one is visible through the
    // other.
    EXPECT_EQ(object(again[0][0]), object(items[0][0]));
}

}  // namespace
}  // namespace orvelin::menus::testing
