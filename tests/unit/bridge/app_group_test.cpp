#include "bridge/groups/app_group.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "bridge/groups/bundle_type.h"
#include "unit/bridge/group_fixture.h"

namespace orvelin::bridge {
namespace {

class AppGroupTest : public ::testing::Test {
protected:
    Answer call(std::string_view command) {
        return testing::run_command(*m_group, command, Json::object(), m_bare.services);
    }

    std::unique_ptr<CommandGroup> m_group =
        make_app_group({"Orvelin", "0.34.24", "io.qel.orvelin"});

private:
    testing::BareServices m_bare;
};

TEST_F(AppGroupTest, AnswersTheApplicationFacts) {
    EXPECT_EQ(m_group->name(), "app");
    const std::vector<std::pair<std::string, Json>> cases = {
        {"name", "Orvelin"},          {"version", "0.34.24"},
        {"bridge_version", "2.11.2"}, {"identifier", "io.qel.orvelin"},
        {"bundle_type", "app"},       {"supports_multiple_windows", true},
    };
    for (const auto& [command, expected] : cases) {
        auto answer = call(command);
        ASSERT_FALSE(answer.is_error()) << command;
        EXPECT_EQ(Json::parse(answer.data()), expected) << command;
    }
}

TEST_F(AppGroupTest, ListenerCommandsAreLeftToTheDispatcher) {
    EXPECT_EQ(m_group->find("register_listener"), nullptr);
    EXPECT_EQ(m_group->find("remove_listener"), nullptr);
}

TEST(BundleType, MapsTheMarkerCode) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"__BRIDGE_BUNDLE_TYPE_VAR_DEB", "deb"},
        {"__BRIDGE_BUNDLE_TYPE_VAR_RPM", "rpm"},
        {"__BRIDGE_BUNDLE_TYPE_VAR_APP", "appimage"},
        {"__BRIDGE_BUNDLE_TYPE_VAR_MSI", "msi"},
        {"__BRIDGE_BUNDLE_TYPE_VAR_NSS", "nsis"},
        {"__BRIDGE_BUNDLE_TYPE_VAR_ZZZ", "app"},
        {"__BRIDGE_BUNDLE_TYPE_VAR_deb", "app"},
        {"__BRIDGE_BUNDLE_TYPE_VAR_DEBX", "app"},
        {"__BRIDGE_BUNDLE_TYPE_VAR_DE", "app"},
        {"__OTHER_BUNDLE_TYPE_VAR_DEB", "app"},
        {"DEB", "app"},
        {"", "app"},
    };
    for (const auto& [marker, expected] : cases)
        EXPECT_EQ(bundle_type_from_marker(marker), expected) << marker;
}

TEST(BundleType, TheMarkerIsInTheProgramFileForPackagingToPatch) {
    // Built at run time so that this test's own text is not what it finds.
    const std::string compiled = std::string(kBundleTypeMarkerPrefix) + "UNK";
    EXPECT_EQ(bundle_type_marker(), compiled);
    EXPECT_EQ(current_bundle_type(), "app");
    std::ifstream program("/proc/self/exe", std::ios::binary);
    ASSERT_TRUE(program);
    std::ostringstream bytes;
    bytes << program.rdbuf();
    EXPECT_NE(bytes.str().find(compiled + '\0'), std::string::npos);
}

}  // namespace
}  // namespace orvelin::bridge
