/*
 * Checks the data that compiled_manifests returns: which manifests exist, how many commands each
 * covers, that commands have an allow and a deny permission, and what the default sets contain.
 * Each test fetches the table anew and reads it without changing it. The counts are written out by
 * hand, so adding or removing a command means updating the figures here as well as those of the
 * resolved tables.
 */
#include "acl/manifests.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace orvelin::acl {
namespace {

// Lists the keys in the table's own iteration order, so comparing the result checks the order as
// well as the names.
std::vector<std::string> keys_of(const ManifestTable& table) {
    std::vector<std::string> keys;
    for (const auto& [key, manifest] : table) keys.push_back(key);
    return keys;
}

TEST(ManifestsTest, TenManifestsWithOnlyDefaultSetsAndCommandPermissions) {
    const ManifestTable table = compiled_manifests();
    EXPECT_EQ(keys_of(table),
              (std::vector<std::string>{"core", "core:app", "core:event", "core:image", "core:menu",
                                        "core:path", "core:resources", "core:tray", "core:webview",
                                        "core:window"}));

    // The number of commands, not of permissions; a manifest holds twice as many permissions.
    struct Count {
        const char* key;
        std::size_t commands;
    };
    // The figures add up to 163 commands, hence the 326 permissions expected after the loop.
    const Count counts[] = {{"core", 0},           {"core:app", 15},  {"core:event", 4},
                            {"core:image", 5},     {"core:menu", 22}, {"core:path", 8},
                            {"core:resources", 1}, {"core:tray", 12}, {"core:webview", 18},
                            {"core:window", 78}};
    std::size_t permissions = 0;
    for (const Count& count : counts) {
        SCOPED_TRACE(count.key);
        const Manifest& manifest = table.at(count.key);
        EXPECT_EQ(manifest.permissions.size(), 2 * count.commands);
        // Must be an ASSERT, as the following lines look inside the optional set.
        ASSERT_TRUE(manifest.default_set);
        EXPECT_EQ(manifest.default_set->identifier, "default");
        EXPECT_EQ(manifest.default_set->description, "");
        EXPECT_TRUE(manifest.permission_sets.empty());
        EXPECT_FALSE(manifest.global_scope_schema);
        permissions += manifest.permissions.size();
    }
    EXPECT_EQ(permissions, 326u);
}

// Goes from each permission back to its command and rebuilds the identifier from it, so an entry
// filed under the wrong name or naming another command is noticed.
TEST(ManifestsTest, EveryCommandHasOneAllowAndOneDenyPermission) {
    const ManifestTable table = compiled_manifests();
    std::size_t commands = 0;
    for (const auto& [key, manifest] : table) {
        for (const auto& [id, permission] : manifest.permissions) {
            SCOPED_TRACE(key + ":" + id);
            // The identifier is stored twice, as map key and as field, and the two must agree.
            EXPECT_EQ(permission.identifier, id);
            EXPECT_FALSE(permission.description);
            EXPECT_FALSE(permission.allowed_scope);
            EXPECT_FALSE(permission.denied_scope);
            EXPECT_FALSE(permission.platforms);
            EXPECT_FALSE(permission.version);
            if (id.starts_with("allow-")) {
                ASSERT_EQ(permission.allowed_commands.size(), 1u);
                EXPECT_TRUE(permission.denied_commands.empty());
                const std::string& command = permission.allowed_commands.front();
                // Command names use underscores and identifiers use hyphens: "set_title" becomes
                // "allow-set-title".
                EXPECT_EQ(id, "allow-" + kebab_case(command));
                EXPECT_TRUE(manifest.permissions.contains("deny-" + kebab_case(command)));
                // Counted on the allow side alone. With 326 permissions in all, 163 allows leave
                // 163 denies, so each command has its pair.
                ++commands;
            } else {
                ASSERT_TRUE(id.starts_with("deny-"));
                ASSERT_EQ(permission.denied_commands.size(), 1u);
                EXPECT_TRUE(permission.allowed_commands.empty());
                EXPECT_EQ(id, "deny-" + kebab_case(permission.denied_commands.front()));
            }
        }
    }
    EXPECT_EQ(commands, 163u);

    // Two literal samples, so that a mistake in kebab_case itself cannot hide behind the
    // comparisons above.
    const Permission& set_title = table.at("core:window").permissions.at("allow-set-title");
    EXPECT_EQ(set_title.allowed_commands, std::vector<std::string>{"set_title"});
    const Permission& deny = table.at("core:webview").permissions.at("deny-create-webview-window");
    EXPECT_EQ(deny.denied_commands, std::vector<std::string>{"create_webview_window"});
}

// The sets are compared as ordered lists; the same members in another order fail.
TEST(ManifestsTest, DefaultSetsKeepTheirOrder) {
    const ManifestTable table = compiled_manifests();
    EXPECT_EQ(table.at("core").default_set->permissions,
              (std::vector<std::string>{
                  "core:path:default", "core:event:default", "core:window:default",
                  "core:webview:default", "core:app:default", "core:image:default",
                  "core:resources:default", "core:menu:default", "core:tray:default"}));
    EXPECT_EQ(table.at("core:app").default_set->permissions,
              (std::vector<std::string>{"allow-version", "allow-name", "allow-bridge-version",
                                        "allow-identifier", "allow-bundle-type",
                                        "allow-register-listener", "allow-remove-listener",
                                        "allow-supports-multiple-windows"}));
    EXPECT_EQ(table.at("core:webview").default_set->permissions,
              (std::vector<std::string>{"allow-get-all-webviews", "allow-webview-position",
                                        "allow-webview-size", "allow-internal-toggle-devtools"}));
    const auto& window = table.at("core:window").default_set->permissions;
    // Guards the front, index 17 and back lookups below.
    ASSERT_EQ(window.size(), 28u);
    EXPECT_EQ(window.front(), "allow-get-all-windows");
    EXPECT_EQ(window[17], "allow-title");
    EXPECT_EQ(window.back(), "allow-internal-toggle-maximize");

    // Every member of a group's default set names a permission of that group.
    for (const auto& [key, manifest] : table) {
        // Skipped because its members, such as "core:path:default", name the default sets of other
        // manifests, and it has no permissions of its own.
        if (key == "core") continue;
        for (const std::string& member : manifest.default_set->permissions) {
            EXPECT_TRUE(manifest.permissions.contains(member)) << key << ":" << member;
        }
    }
}

}  // namespace
}  // namespace orvelin::acl
