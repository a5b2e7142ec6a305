// The application menu, window menus, the Window and Help registrations,
// popups, and the menu events that reach the page.

#include <gtest/gtest.h>

#include "unit/menus/menu_fixture.h"

namespace orvelin::menus::testing {
namespace {

using shell::MenuKind;

// Runs menu commands through the application's bridge and compares two sides of each: the JSON
// answer the page gets and what the recording host was told to install, show or register. The
// fixture's `host` and `menus` are shared state, already filled by start-up before a test body
// runs, so install counts begin at one. Menu events are seen as scripts evaluated in the web view.
// A test therefore drains the scripts left by its setup, activates an item on the host, and
// compares only what arrives afterwards.
class MenuBarTest : public MenuTest {
protected:
    // The scripts evaluated since the last call, in order.
    std::vector<std::string> take_scripts() {
        // Queued platform work runs before the list is read, so that scripts it evaluates count
        // for this call and do not turn up in the next one.
        app.platform.run_pending();
        // `evaluated()` is a reference to the web view's own list, so the exchange both returns
        // the scripts and empties that list.
        return std::exchange(evaluated(), {});
    }
    // The expected text is compared as a whole string, so spacing and key order matter. The id
    // goes through Json to be quoted and escaped: channel 31, id wrap and index 0 give
    // `runCallback(31, { message: "wrap", index: 0 })`.
    static std::string menu_event(uint32_t channel, const std::string& id, uint32_t index) {
        return "window.__BRIDGE_INTERNALS__.runCallback(" + std::to_string(channel) +
               ", { message: " + Json(id).dump() + ", index: " + std::to_string(index) + " })";
    }
};

TEST_F(MenuBarTest, StartUpInstallsTheDefaultMenuBar) {
    ASSERT_EQ(host.installs.size(), 1u);
    ASSERT_TRUE(menus.app_menu());
    EXPECT_EQ(host.menu_bar, menus.app_menu());
    const auto& submenus = menus.app_menu()->children();
    // This has to be an ASSERT, because the lines below index up to 5 and would read past the end
    // of a shorter list.
    ASSERT_EQ(submenus.size(), 6u);
    EXPECT_EQ(submenus[0]->text(), "Orvelin");
    EXPECT_EQ(host.window_menu, submenus[4]);
    EXPECT_EQ(host.help_menu, submenus[5]);
    EXPECT_EQ(menus.registered_window_menu(), submenus[4]);

    // The About item carries the name and version only.
    auto about = std::static_pointer_cast<shell::PredefinedMenuItem>(
        std::static_pointer_cast<shell::MenuContainer>(submenus[0])->children()[0]);
    ASSERT_TRUE(about->about_metadata().has_value());
    EXPECT_EQ(about->about_metadata()->name, "Orvelin");
    EXPECT_EQ(about->about_metadata()->version, "0.34.24");
    EXPECT_FALSE(about->about_metadata()->copyright.has_value());
}

TEST_F(MenuBarTest, SetAsAppMenuAnswersTheReplacedMenuAndRestoresIt) {
    // Holding the shared pointer keeps the start-up menu alive after it is replaced and lets the
    // later checks compare identity, not just ids.
    auto start_menu = menus.app_menu();
    // These are the ids that the default bar gives its own Window and Help submenus. The first
    // entry becomes a submenu because it has `items`, even though the list is empty; the second
    // has none and stays a plain item.
    auto page_menu = make(
        "Menu", {{"items",
                  {{{"text", "Window"}, {"id", "__bridge_window_menu__"}, {"items", Json::array()}},
                   {{"text", "Help"}, {"id", "__bridge_help_menu__"}}}}});
    auto replaced = ok("set_as_app_menu", {{"rid", page_menu[0]}});
    ASSERT_EQ(replaced.size(), 2u);
    EXPECT_EQ(replaced[1], start_menu->id());
    EXPECT_EQ(object(replaced[0]), start_menu);
    EXPECT_EQ(host.menu_bar, object(page_menu[0]));
    // Only a submenu registers: the Help entry here is a plain item.
    EXPECT_EQ(host.window_menu, container(page_menu[0])->children()[0]);
    // The new bar offers no Help submenu, so the registration made by the start-up bar remains.
    EXPECT_EQ(host.help_menu, start_menu->children()[5]);

    // The rid handed out for the replaced menu is accepted as input again, which is how a page can
    // put the earlier bar back.
    auto back = ok("set_as_app_menu", {{"rid", replaced[0]}});
    EXPECT_EQ(back[1], page_menu[1]);
    EXPECT_EQ(host.menu_bar, start_menu);
    EXPECT_EQ(menus.app_menu(), start_menu);
    EXPECT_EQ(host.window_menu, start_menu->children()[4]);

    // Only a Menu can be the menu bar; a failed install changes nothing.
    auto submenu = make_rid("Submenu");
    // The rid exists but names a Submenu, and the answer is the same text as for an id that was
    // never handed out.
    EXPECT_EQ(error("set_as_app_menu", {{"rid", submenu}}), invalid_rid(submenu));
    host.fail_next_install = "the desktop refused";
    EXPECT_EQ(error("set_as_app_menu", {{"rid", page_menu[0]}}), "the desktop refused");
    EXPECT_EQ(menus.app_menu(), start_menu);
    EXPECT_EQ(host.menu_bar, start_menu);
}

TEST_F(MenuBarTest, SetAsWindowMenuRecordsPerWindow) {
    auto first = make("Menu");
    auto second = make("Menu");
    // The main window was made with the default menu bar as its menu.
    auto previous = ok("set_as_window_menu", {{"rid", first[0]}});
    ASSERT_EQ(previous.size(), 2u);
    EXPECT_EQ(object(previous[0]), menus.app_menu());

    // The answer holds the id of `first`, which shows that the previous call, made without a
    // `window`, was recorded for the calling window, main.
    EXPECT_EQ(ok("set_as_window_menu", {{"rid", second[0]}, {"window", "main"}})[1], first[1]);
    EXPECT_EQ(menus.window_menu("main"), object(second[0]));
    // An unknown window label gives null, not an error, and the record of main is left alone.
    EXPECT_EQ(ok("set_as_window_menu", {{"rid", first[0]}, {"window", "nowhere"}}), nullptr);
    EXPECT_EQ(menus.window_menu("main"), object(second[0]));
    // The menu bar on screen stays.
    EXPECT_EQ(host.menu_bar, menus.app_menu());
    EXPECT_EQ(host.installs.size(), 1u);
}

TEST_F(MenuBarTest, NsappRegistrationsAreRemembered) {
    auto windows = make_rid("Submenu", {{"text", "W"}});
    auto help = make_rid("Submenu", {{"text", "H"}});
    // Each registration is checked twice below: in MenuState, which remembers it, and in the host,
    // which has to be told about it.
    EXPECT_EQ(ok("set_as_windows_menu_for_nsapp", {{"rid", windows}}), nullptr);
    EXPECT_EQ(ok("set_as_help_menu_for_nsapp", {{"rid", help}}), nullptr);
    EXPECT_EQ(menus.registered_window_menu(), object(windows));
    EXPECT_EQ(menus.registered_help_menu(), object(help));
    EXPECT_EQ(host.window_menu, object(windows));
    EXPECT_EQ(host.help_menu, object(help));
}

TEST_F(MenuBarTest, PopupAnswersWhenTheMenuCloses) {
    auto menu = make_rid("Menu", {{"items", {{{"text", "x"}}}}});
    // Dispatched by hand: the answer comes only after the call has returned.
    std::optional<bridge::Answer> answer;
    // The callback writes into the local `answer` by reference, so the popup must be closed while
    // that variable is still in scope.
    app.app->bridge().dispatch(
        app.request("plugin:menu|popup",
                    {{"rid", menu}, {"kind", "Menu"}, {"at", {{"Logical", {{"x", 1.5}, {"y", 2}}}}}}),
        {"main", "main"}, [&](bridge::Answer a) { answer = std::move(a); });
    app.platform.run_pending();

    ASSERT_EQ(host.popups.size(), 1u);
    EXPECT_FALSE(answer.has_value());
    EXPECT_EQ(host.popups[0].menu, object(menu));
    EXPECT_EQ(host.popups[0].window_label, "main");
    // Logical positions pass through unscaled and may hold fractions such as 1.5, unlike Physical
    // ones, which take whole numbers only.
    EXPECT_EQ(host.popups[0].at, (shell::LogicalPosition{1.5, 2}));
    // Closing the popup delivers the answer directly; the queue does not have to run again before
    // it is checked.
    host.close_popup(0);
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->data(), "null");
}

// Posted in a batch with another call, a popup leaves its place in the
// batch's reply empty; its answer comes by script once the menu closes.
TEST_F(MenuBarTest, APopupPostedInABatchAnswersByScriptWhenTheMenuCloses) {
    auto menu = make_rid("Menu", {{"items", {{{"text", "x"}}}}});
    // Drops whatever the setup evaluated, so the emptiness check after the batch speaks only about
    // the batch.
    take_scripts();
    // Builds one call message as newline-separated fields behind a leading mark. The second
    // callback id is one above the first, so the popup uses 11 and 12 and the version call 13 and
    // 14, with no overlap.
    auto text = [](const std::string& command, int callback, const Json& payload) {
        return std::string(1, shell::kCallMessageMark) + orvelin::testing::AppFixture::kInvokeKey + "\n" +
               command + "\n" + std::to_string(callback) + "\n" + std::to_string(callback + 1) +
               "\napplication/json\n0\n" + payload.dump();
    };
    // The replier is moved into the bridge, so the test keeps a shared log through which it can
    // still read the replies.
    auto log = std::make_shared<orvelin::testing::ReplierLog>();
    std::vector<shell::CallMessage> batch;
    // The command is percent-encoded in this format: `%3A` is the colon and `%7C` the bar of
    // `plugin:menu|popup`.
    batch.push_back(shell::CallMessage::of(text("plugin%3Amenu%7Cpopup", 11, {{"rid", menu}, {"kind", "Menu"}}),
                                           app.local_origin()));
    batch.push_back(shell::CallMessage::of(text("plugin%3Aapp%7Cversion", 13, Json::object()), app.local_origin()));
    app.app->bridge().handle_call_batch({"main", "main"}, std::move(batch),
                                        std::make_unique<orvelin::testing::RecordingReplier>(log));
    EXPECT_TRUE(take_scripts().empty());
    // The popup's place has length 0. The version's place has length 10, counting the `o` and the
    // nine characters of the quoted string.
    EXPECT_EQ(log->replies, std::vector<std::string>{"0\n10\no\"0.34.24\""});
    ASSERT_EQ(host.popups.size(), 1u);
    host.close_popup(0);
    EXPECT_EQ(take_scripts(), std::vector<std::string>{"window.__BRIDGE_INTERNALS__.runCallback(11, null)"});
}

TEST_F(MenuBarTest, PopupPositionsAndWindows) {
    app.window().scale = 2;
    auto submenu = make_rid("Submenu", {{"text", "s"}});
    // A physical position is turned into logical units with the window's scale.
    // Shown popups answer only when they close.
    EXPECT_FALSE(call("plugin:menu|popup", {{"rid", submenu},
                                            {"kind", "Submenu"},
                                            {"window", "main"},
                                            {"at", {{"Physical", {{"x", 30}, {"y", -8}}}}}}));
    ASSERT_EQ(host.popups.size(), 1u);
    // With a scale of 2, x 30 becomes 15 and y -8 becomes -4, so negative positions keep their
    // sign.
    EXPECT_EQ(host.popups[0].at, (shell::LogicalPosition{15, -4}));
    EXPECT_FALSE(
        call("plugin:menu|popup", {{"rid", submenu}, {"kind", "Submenu"}, {"at", nullptr}}));
    ASSERT_EQ(host.popups.size(), 2u);
    EXPECT_EQ(host.popups[1].at, std::nullopt);

    // A window that does not exist: nothing is shown and the answer is null at once.
    EXPECT_EQ(ok("popup", {{"rid", submenu}, {"kind", "Submenu"}, {"window", "nowhere"}}), nullptr);
    EXPECT_EQ(host.popups.size(), 2u);

    EXPECT_EQ(
        error("popup",
              {{"rid", submenu}, {"kind", "Submenu"}, {"at", {{"Screen", {{"x", 1}, {"y", 1}}}}}}),
        "invalid args `at` for command `popup`: unknown variant `Screen`, expected `Physical` or "
        "`Logical`");
    // Physical coordinates are read as i32, so a fraction fails while the arguments are parsed and
    // no popup is shown.
    EXPECT_EQ(
        error("popup", {{"rid", submenu},
                        {"kind", "Submenu"},
                        {"at", {{"Physical", {{"x", 1.5}, {"y", 1}}}}}}),
        "invalid args `at` for command `popup`: invalid type: floating point `1.5`, expected i32");
    // `Check` is a known kind, so it parses, but it names no container that could be shown. That
    // is why the text differs from the unknown variant error.
    EXPECT_EQ(error("popup", {{"rid", submenu}, {"kind", "Check"}}), "unexpected menu item kind");
    EXPECT_EQ(host.popups.size(), 2u);
}

TEST_F(MenuBarTest, ChoosingACheckItemFlipsItThenSendsItsIdOnce) {
    auto check = make("Check", {{"text", "Wrap"}, {"id", "wrap"}}, 31);
    take_scripts();
    host.activate(*object(check[0]));
    EXPECT_EQ(take_scripts(), (std::vector<std::string>{menu_event(31, "wrap", 0)}));
    EXPECT_EQ(ok("is_checked", {{"rid", check[0]}}), true);

    // The index counts messages per channel, so the second choice carries 1 where the first
    // carried 0.
    host.activate(*object(check[0]));
    EXPECT_EQ(take_scripts(), (std::vector<std::string>{menu_event(31, "wrap", 1)}));
    EXPECT_EQ(ok("is_checked", {{"rid", check[0]}}), false);
}

TEST_F(MenuBarTest, MenuEventsGoToTheChannelOfTheItemsId) {
    // The menu itself has channel 40, but its items do not inherit it: the item `quiet` has no
    // handler and stays silent when activated.
    auto menu =
        make("Menu",
             {{"items",
               {{{"text", "n"}, {"id", "n"}, {"handler", "__CHANNEL__:41"}},
                {{"text", "i"}, {"id", "i"}, {"icon", "Add"}, {"handler", "__CHANNEL__:42"}},
                {{"text", "quiet"}, {"id", "quiet"}},
                {{"item", "Copy"}}}}},
             40);
    auto children = container(menu[0])->children();
    take_scripts();
    for (const auto& child : children) host.activate(*child);
    // The item without a channel and the predefined item send nothing.
    EXPECT_EQ(take_scripts(),
              (std::vector<std::string>{menu_event(41, "n", 0), menu_event(42, "i", 0)}));

    // Adding the id again replaces its channel; the replaced one ends.
    make("MenuItem", {{"id", "n"}}, 50);
    // Channel 41 has already sent index 0, so its end message takes the next index, 1.
    EXPECT_EQ(take_scripts(),
              (std::vector<std::string>{
                  "window.__BRIDGE_INTERNALS__.runCallback(41, { end: true, index: 1 })"}));
    // This is the old item, still in the menu. The channel is found by id at the time of the
    // event, so it now reports to 50, whose index starts at 0.
    host.activate(*children[0]);
    EXPECT_EQ(take_scripts(), (std::vector<std::string>{menu_event(50, "n", 0)}));
}

TEST_F(MenuBarTest, ChannelsStayRegisteredAfterTheResourceIsClosed) {
    auto item = make("MenuItem", {{"id", "kept"}}, 60);
    auto closed = call("plugin:resources|close", {{"rid", item[0]}});
    // The failure message tests `closed` again because it would otherwise read from an empty
    // optional.
    ASSERT_TRUE(closed && !closed->is_error()) << (closed ? closed->data() : "");
    EXPECT_TRUE(menus.channel_registry().find("kept").has_value());
}

}  // namespace
}  // namespace orvelin::menus::testing
