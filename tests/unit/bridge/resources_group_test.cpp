/*
 * Runs the `close` command of the resources group against three resource tables: those of web view
 * "main", of window "main" and of the application. The fixture registers the window and web view,
 * draws ids from a counter it controls, and fills the tables with resources that count their
 * closes. Tests send a JSON body through `close` or `close_with`, then check the answer, the table
 * sizes and the shared count. Together they fix the search order, the error texts and the rule
 * that a failed call closes nothing.
 */
#include "bridge/groups/resources_group.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>

#include "unit/bridge/group_fixture.h"

namespace orvelin::bridge {
namespace {

// Counts how often it is closed.
class CountingResource : public Resource {
public:
    // The counter is borrowed, so it has to outlive the resource; several resources may share one.
    explicit CountingResource(int& closes) : m_closes(closes) {}
    void close() override { ++m_closes; }

private:
    int& m_closes;
};

class ResourcesGroupTest : public ::testing::Test {
protected:
    // The body runs after the member initializers below, so `m_registry` is already bound to the
    // registry inside `m_bare`.
    ResourcesGroupTest() {
        m_registry.add_window("main", nullptr);
        m_registry.add_webview("main", "main", nullptr);
    }

    // Takes a raw body so that tests can send a missing or malformed `rid`, which the typed
    // `close` below cannot express.
    Answer close_with(CallBody body, std::string webview = "main", std::string window = "main") {
        return testing::run_command(*m_group, "close", std::move(body), m_bare.services, std::move(webview),
                                    std::move(window));
    }
    Answer close(ResourceId rid, std::string webview = "main", std::string window = "main") {
        return close_with(Json{{"rid", rid}}, std::move(webview), std::move(window));
    }

    // Returns 0 if the table gives no id. The check is EXPECT because ASSERT needs a function
    // returning void, so a test carries on after a failure here.
    ResourceId add(ResourceTable& table) {
        auto rid = table.add(std::make_shared<CountingResource>(m_closes));
        EXPECT_TRUE(rid);
        return rid ? *rid : 0;
    }
    ResourceTable& webview_table() { return m_registry.webview("main")->resources; }
    ResourceTable& window_table() { return m_registry.window("main")->resources; }
    ResourceTable& app_table() { return m_registry.app_resources(); }

    // Ids come from a counter the tests can set, so that two tables can be
    // made to hold the same id.
    ResourceId m_next_id = 1;
    std::unique_ptr<CommandGroup> m_group = make_resources_group();
    testing::BareServices m_bare{[this]() -> Result<uint32_t> { return m_next_id++; }};
    // Refers into `m_bare`, so it must stay declared after it.
    shell::Registry& m_registry = m_bare.registry;
    int m_closes = 0;
};

// Error answers carry JSON, so the expected text includes its quotes: for 7 it is `"The resource
// id 7 is invalid."`, quotes included.
std::string invalid(uint64_t rid) {
    return Json("The resource id " + std::to_string(rid) + " is invalid.").dump();
}

TEST_F(ResourcesGroupTest, ClosesFromWhicheverTableHoldsTheId) {
    EXPECT_EQ(m_group->name(), "resources");
    for (auto* table : {&webview_table(), &window_table(), &app_table()}) {
        auto rid = add(*table);
        // The count carries over from one table to the next, so the checks compare with its value
        // before this close.
        int before = m_closes;
        auto answer = close(rid);
        ASSERT_FALSE(answer.is_error()) << answer.data();
        EXPECT_EQ(answer.data(), "null");
        EXPECT_EQ(m_closes, before + 1);
        EXPECT_EQ(table->size(), 0u);

        // Closing the same id twice must fail the second time without another call to the
        // resource.
        auto again = close(rid);
        ASSERT_TRUE(again.is_error());
        EXPECT_EQ(again.data(), invalid(rid));
        EXPECT_EQ(m_closes, before + 1);
    }
}

TEST_F(ResourcesGroupTest, TheWebViewsTableComesFirstThenTheWindowsThenTheApplications) {
    // Filled in the reverse of the search order, so a search that followed insertion order would
    // fail. The counter is reset each round because every id drawn advances it: 7 would otherwise
    // be followed by 8.
    for (auto* table : {&app_table(), &window_table(), &webview_table()}) {
        m_next_id = 7;
        ASSERT_EQ(add(*table), 7u);
    }
    // Each close takes the id out of the first table in order that still holds it.
    const std::vector<std::array<size_t, 3>> left = {{0, 1, 1}, {0, 0, 1}, {0, 0, 0}};
    // Sizes are listed as web view, window, application. They start at {1, 1, 1}, and the first
    // close leaves {0, 1, 1}.
    for (const auto& sizes : left) {
        auto answer = close(7);
        ASSERT_FALSE(answer.is_error()) << answer.data();
        EXPECT_EQ((std::array{webview_table().size(), window_table().size(), app_table().size()}),
                  sizes);
    }
    EXPECT_EQ(m_closes, 3);
    EXPECT_EQ(close(7).data(), invalid(7));

    // A web view of another window holds its own table; it is not searched.
    m_registry.add_window("other", nullptr);
    m_registry.add_webview("other", "other", nullptr);
    m_next_id = 9;
    add(m_registry.webview("other")->resources);
    auto answer = close(9);
    ASSERT_TRUE(answer.is_error());
    EXPECT_EQ(answer.data(), invalid(9));
    EXPECT_EQ(m_registry.webview("other")->resources.size(), 1u);
}

TEST_F(ResourcesGroupTest, AnUnknownIdChangesNothing) {
    auto in_webview = add(webview_table());
    auto in_window = add(window_table());
    auto in_app = add(app_table());
    // One above the largest id in use, so none of the three tables can hold it: ids 1, 2 and 3
    // give 4.
    ResourceId unknown = std::max({in_webview, in_window, in_app}) + 1;

    auto answer = close(unknown);
    ASSERT_TRUE(answer.is_error());
    EXPECT_EQ(answer.data(), invalid(unknown));
    EXPECT_EQ(webview_table().size() + window_table().size() + app_table().size(), 3u);
    EXPECT_EQ(m_closes, 0);
}

TEST_F(ResourcesGroupTest, ACallerWithoutWebViewOrWindowStillReachesTheApplicationTable) {
    auto rid = add(app_table());
    // Neither name is registered, so the two narrower tables cannot be found, and that must not
    // end the search.
    auto answer = close(rid, "gone", "gone");
    ASSERT_FALSE(answer.is_error()) << answer.data();
    EXPECT_EQ(app_table().size(), 0u);
}

TEST_F(ResourcesGroupTest, BadIdsAreArgumentErrors) {
    // The string "1" is not converted to a number, and 4294967296 is 2^32, one past the largest
    // u32.
    const std::vector<std::pair<Json, std::string>> cases = {
        {Json::object(), "command close missing required key rid"},
        {Json{{"rid", "1"}}, "invalid type: string \"1\", expected u32"},
        {Json{{"rid", -1}}, "invalid value: integer `-1`, expected u32"},
        {Json{{"rid", 4294967296u}}, "invalid value: integer `4294967296`, expected u32"},
    };
    for (const auto& [body, reason] : cases) {
        auto answer = close_with(body);
        ASSERT_TRUE(answer.is_error());
        // Parsing removes the JSON quoting, so the reasons above can be written without the
        // escapes that the quotes around "1" would get.
        EXPECT_EQ(Json::parse(answer.data()), "invalid args `rid` for command `close`: " + reason);
    }
}

}  // namespace
}  // namespace orvelin::bridge
