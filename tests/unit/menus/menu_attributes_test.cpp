// Reading and changing items: text, enabled, accelerator, icon, checked.

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "unit/menus/menu_fixture.h"

namespace orvelin::menus::testing {
namespace {

// Gives these tests a suite name of their own on top of the shared menu fixture. They create items
// with make_rid, send commands for the returned id, and in places look at the item behind the id
// through object, so that an effect is seen without relying on a second command.
class MenuAttributesTest : public MenuTest {};

TEST_F(MenuAttributesTest, TextFollowsTheMnemonicRule) {
    auto rid = make_rid("MenuItem", {{"text", "x"}});
    struct Case {
        const char* given;
        const char* shown;
    };
    // A doubled ampersand stands for one, a single ampersand only marks the mnemonic and is
    // dropped, and "[~~]" also yields an ampersand. The text command returns the converted form,
    // so reading a text and setting it again need not give the same result.
    for (const auto& c : {Case{"Fish && Chips", "Fish & Chips"}, Case{"Cu&t", "Cut"},
                          Case{"A[~~]B", "A&B"}, Case{"", ""}}) {
        EXPECT_EQ(ok("set_text", {{"rid", rid}, {"kind", "MenuItem"}, {"text", c.given}}), nullptr);
        EXPECT_EQ(ok("text", {{"rid", rid}, {"kind", "MenuItem"}}), c.shown) << c.given;
    }
    // Every item kind has a text; a Menu has none to give.
    auto separator = make_rid("Predefined", {{"item", "Separator"}});
    EXPECT_EQ(ok("text", {{"rid", separator}, {"kind", "Predefined"}}), "");
    auto menu = make_rid("Menu");
    EXPECT_EQ(error("text", {{"rid", menu}, {"kind", "Menu"}}), "unexpected menu item kind");
    EXPECT_EQ(error("set_text", {{"rid", menu}, {"kind", "Menu"}, {"text", "t"}}),
              "unexpected menu item kind");
    // A missing text is an error, unlike a missing accelerator, which set_accelerator takes as a
    // request to remove the key.
    EXPECT_EQ(
        error("set_text", {{"rid", rid}, {"kind", "MenuItem"}}),
        "invalid args `text` for command `set_text`: command set_text missing required key text");
}

TEST_F(MenuAttributesTest, EachCommandAcceptsItsKinds) {
    // One object of each kind serves every command below, so changes made by earlier calls stay in
    // place. Predefined needs to be told which item it is; the others can be made without options.
    std::map<std::string, ResourceId> rids = {
        {"Menu", make_rid("Menu")},
        {"MenuItem", make_rid("MenuItem")},
        {"Predefined", make_rid("Predefined", {{"item", "Copy"}})},
        {"Submenu", make_rid("Submenu")},
        {"Check", make_rid("Check")},
        {"Icon", make_rid("Icon")},
    };
    struct Case {
        const char* command;
        Json extra;
        // Kinds missing from this set must be refused, so a command that starts to accept one more
        // kind fails the test as well.
        std::set<std::string> accepted;
    };
    // The extra arguments are harmless on purpose: empty item lists, an id that is not there, and
    // position 9 in an empty menu. The last two also show that finding nothing is not an error.
    const std::vector<Case> cases = {
        {"text", Json::object(), {"MenuItem", "Predefined", "Submenu", "Check", "Icon"}},
        {"set_text", {{"text", "t"}}, {"MenuItem", "Predefined", "Submenu", "Check", "Icon"}},
        {"is_enabled", Json::object(), {"MenuItem", "Submenu", "Check", "Icon"}},
        {"set_enabled", {{"enabled", true}}, {"MenuItem", "Submenu", "Check", "Icon"}},
        {"set_accelerator", {{"accelerator", "Ctrl+K"}}, {"MenuItem", "Check", "Icon"}},
        {"set_icon", {{"icon", "Add"}}, {"Submenu", "Icon"}},
        {"items", Json::object(), {"Menu", "Submenu"}},
        {"get", {{"id", "none"}}, {"Menu", "Submenu"}},
        {"append", {{"items", Json::array()}}, {"Menu", "Submenu"}},
        {"prepend", {{"items", Json::array()}}, {"Menu", "Submenu"}},
        {"insert", {{"items", Json::array()}, {"position", 0}}, {"Menu", "Submenu"}},
        {"remove_at", {{"position", 9}}, {"Menu", "Submenu"}},
    };
    // Twelve commands with six kinds make 72 calls. The outcome depends on the pair, so the test
    // uses call and inspects the answer, instead of ok or error, which each expect one outcome.
    for (const auto& c : cases) {
        for (const auto& [kind, rid] : rids) {
            Json payload = c.extra;
            payload["rid"] = rid;
            payload["kind"] = kind;
            auto answer = call(std::string("plugin:menu|") + c.command, payload);
            // The answer is dereferenced right after this, so an empty one has to end the test.
            // Its data is JSON text, which is why the expected message below carries its own
            // quotes.
            ASSERT_TRUE(answer.has_value());
            if (c.accepted.contains(kind))
                EXPECT_FALSE(answer->is_error())
                    << c.command << " " << kind << ": " << answer->data();
            else
                EXPECT_EQ(answer->data(), "\"unexpected menu item kind\"")
                    << c.command << " " << kind;
        }
    }
    // The commands without `kind` take exactly one kind; any other is an unknown id.
    struct OneKind {
        const char* command;
        Json extra;
        const char* kind;
    };
    const std::vector<OneKind> one_kind = {
        {"is_checked", Json::object(), "Check"},
        {"set_checked", {{"checked", false}}, "Check"},
        {"set_as_windows_menu_for_nsapp", Json::object(), "Submenu"},
        {"set_as_help_menu_for_nsapp", Json::object(), "Submenu"},
        {"set_as_window_menu", Json::object(), "Menu"},
        {"set_as_app_menu", Json::object(), "Menu"},
    };
    for (const auto& c : one_kind) {
        for (const auto& [kind, rid] : rids) {
            Json payload = c.extra;
            // No kind is sent, so the command can go only by what the id refers to. An id of the
            // wrong kind gets the same message as an unknown one.
            payload["rid"] = rid;
            auto answer = call(std::string("plugin:menu|") + c.command, payload);
            ASSERT_TRUE(answer.has_value());
            if (kind == c.kind)
                EXPECT_FALSE(answer->is_error())
                    << c.command << " " << kind << ": " << answer->data();
            else
                EXPECT_EQ(answer->data(), Json(invalid_rid(rid)).dump()) << c.command << " " << kind;
        }
    }
}

TEST_F(MenuAttributesTest, EnabledAndChecked) {
    auto rid = make_rid("Check", {{"text", "c"}, {"enabled", false}});
    EXPECT_EQ(ok("is_enabled", {{"rid", rid}, {"kind", "Check"}}), false);
    ok("set_enabled", {{"rid", rid}, {"kind", "Check"}, {"enabled", true}});
    EXPECT_EQ(ok("is_enabled", {{"rid", rid}, {"kind", "Check"}}), true);

    // The item was made without a checked value, so this also pins the default as unchecked.
    EXPECT_EQ(ok("is_checked", {{"rid", rid}}), false);
    ok("set_checked", {{"rid", rid}, {"checked", true}});
    EXPECT_EQ(ok("is_checked", {{"rid", rid}}), true);
    EXPECT_EQ(error("set_checked", {{"rid", rid}, {"checked", "yes"}}),
              "invalid args `checked` for command `set_checked`: invalid type: string \"yes\", "
              "expected a boolean");
    // The refused call must leave the mark as it was, still true from the step before.
    EXPECT_EQ(ok("is_checked", {{"rid", rid}}), true);
}

TEST_F(MenuAttributesTest, AnAcceleratorThatDoesNotParseRemovesTheKey) {
    auto rid = make_rid("MenuItem", {{"text", "x"}, {"accelerator", "Alt+F4"}});
    // The item is fetched once and read again after each command, so the checks below see its
    // current state.
    auto item = object(rid);
    // There has to be a key at the start, or the later removals would prove nothing.
    ASSERT_TRUE(item->accelerator().has_value());

    struct Case {
        // Held as Json rather than as a string so that a row can also pass null.
        Json value;
        std::optional<std::string> shown;
    };
    // The order matters, because all rows act on the same item. "Ctrl+Shift+Nope" and "" each
    // follow a row that set a key, so their nullopt shows a removal and not just an absent key.
    // The third row shows that case and surrounding spaces do not count, and that super is
    // displayed as Cmd.
    const std::vector<Case> cases = {
        {"CmdOrCtrl+Shift+K", "Cmd+Shift+K"},
        {"Ctrl+Shift+Nope", std::nullopt},
        {" super + f11 ", "Cmd+F11"},
        {"", std::nullopt},
        {"Shift+", std::nullopt},
        {nullptr, std::nullopt},
    };
    for (const auto& c : cases) {
        // The command answers null even for text that does not parse, so a caller cannot tell from
        // the answer that the key was removed.
        EXPECT_EQ(
            ok("set_accelerator", {{"rid", rid}, {"kind", "MenuItem"}, {"accelerator", c.value}}),
            nullptr);
        std::optional<std::string> shown;
        if (item->accelerator()) shown = shell::accelerator_text(*item->accelerator());
        EXPECT_EQ(shown, c.shown) << c.value.dump();
    }
    // Sets a key first, so that leaving the argument out on the next line has something to remove.
    ok("set_accelerator", {{"rid", rid}, {"kind", "MenuItem"}, {"accelerator", "Ctrl+A"}});
    ok("set_accelerator", {{"rid", rid}, {"kind", "MenuItem"}});
    EXPECT_FALSE(item->accelerator().has_value());
}

TEST_F(MenuAttributesTest, SetIconConvertsOrRemoves) {
    auto rid = make_rid("Icon", {{"text", "i"}});
    auto item = object(rid);
    ok("set_icon", {{"rid", rid}, {"kind", "Icon"}, {"icon", "TrashFull"}});
    EXPECT_EQ(std::get<shell::NativeIcon>(*item->icon()), shell::NativeIcon::TrashFull);
    // Two by one pixels at four bytes each need exactly the eight numbers given here.
    ok("set_icon", {{"rid", rid},
                    {"kind", "Icon"},
                    {"icon", {{"rgba", {1, 1, 1, 1, 2, 2, 2, 2}}, {"width", 2}, {"height", 1}}}});
    EXPECT_EQ(std::get<shell::RgbaImage>(*item->icon()).width(), 2u);

    // A failed conversion changes nothing.
    EXPECT_EQ(error("set_icon", {{"rid", rid}, {"kind", "Icon"}, {"icon", "no/such/icon.png"}}),
              "expected RGBA image data, found a file path");
    EXPECT_EQ(error("set_icon", {{"rid", rid}, {"kind", "Icon"}, {"icon", {1, 2, 3}}}),
              "expected RGBA image data, found raw bytes");
    // Still the image set before the two refused calls; the native icon had already been replaced
    // by then.
    EXPECT_TRUE(std::holds_alternative<shell::RgbaImage>(*item->icon()));

    ok("set_icon", {{"rid", rid}, {"kind", "Icon"}, {"icon", nullptr}});
    EXPECT_FALSE(item->icon().has_value());

    // Submenu is the other kind that takes an icon, and it is stored in the same way as on an Icon
    // item.
    auto submenu = make_rid("Submenu", {{"text", "s"}});
    ok("set_icon", {{"rid", submenu}, {"kind", "Submenu"}, {"icon", "Home"}});
    EXPECT_EQ(std::get<shell::NativeIcon>(*object(submenu)->icon()), shell::NativeIcon::Home);
}

}  // namespace
}  // namespace orvelin::menus::testing
