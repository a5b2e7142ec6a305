/*
 * Checks the compiled configuration and the one that make_config() builds from a URL and an
 * identifier. Both come back as a result that holds either a configuration or an error text, so
 * each test settles which it has before reading fields. The application URL gets the closest
 * attention, because it is stored in several places that have to agree and app_url() finds it
 * through the frontend source.
 */
#include <gtest/gtest.h>

#include "identity/config.h"

namespace orvelin::identity {
namespace {

TEST(Config, CompiledRecord) {
    auto config = compiled_config();
    ASSERT_TRUE(config.has_value()) << config.error().text;
    EXPECT_EQ(config->product_name, "Orvelin");
    EXPECT_EQ(config->version, "0.34.24");
    EXPECT_FALSE(config->schema || config->main_binary_name);
    // Three labels, the last one "orvelin".
    const std::string& id = config->identifier;
    EXPECT_EQ(std::count(id.begin(), id.end(), '.'), 2) << id;
    EXPECT_TRUE(id.ends_with(".orvelin")) << id;

    ASSERT_EQ(config->app.windows.size(), 1u);
    const WindowEntry* main = config->find_window("main");
    ASSERT_NE(main, nullptr);
    // The entry found is the one inside the configuration and not a copy, so the pointer is good
    // only while the window list stays in place.
    EXPECT_EQ(main, &config->app.windows[0]);
    // Labels match exactly: case and trailing spaces count, and "*" is no wildcard.
    for (const char* other : {"", "Main", "main ", "other", "*"}) EXPECT_EQ(config->find_window(other), nullptr);

    // The application URL appears three times, each parsed from the same text.
    const auto* window_url = std::get_if<ExternalUrl>(&main->url);
    ASSERT_NE(window_url, nullptr);
    const Url* app_url = config->app_url();
    ASSERT_NE(app_url, nullptr);
    // The window keeps its URL as plain text while app_url() gives a parsed one. They are equal
    // only if the text is already in the form that serialising produces.
    EXPECT_EQ(app_url->serialize(), window_url->url);
    EXPECT_TRUE(app_url->scheme == "https" || app_url->scheme == "http") << app_url->scheme;
    EXPECT_EQ(app_url->path, "/");
    ASSERT_TRUE(config->build.dev_url.has_value());
    EXPECT_EQ(config->build.dev_url->serialize(), app_url->serialize());
    // Compares the whole entry with one rebuilt from the same URL, which catches a difference in
    // fields not checked one by one.
    EXPECT_EQ(*main, main_window_entry(window_url->url));
}

TEST(Config, SectionsHoldTheProgramValues) {
    auto config = make_config("https://app.example/", "io.example.orvelin");
    ASSERT_TRUE(config.has_value()) << config.error().text;
    EXPECT_EQ(config->identifier, "io.example.orvelin");

    const SecurityConfig& security = config->app.security;
    EXPECT_FALSE(security.csp || security.dev_csp || security.headers);
    EXPECT_FALSE(security.freeze_prototype);
    EXPECT_EQ(security.csp_rewrite_exemption, CspRewriteExemption(false));
    EXPECT_FALSE(security.local_file_protocol.enable);
    EXPECT_TRUE(security.local_file_protocol.scope.empty());
    EXPECT_EQ(pattern_name(security.pattern), "brownfield");
    EXPECT_TRUE(security.capabilities.empty());

    EXPECT_FALSE(config->app.tray_icon);
    EXPECT_FALSE(config->app.macos_private_api || config->app.with_global_api || config->app.enable_gtk_app_id);

    // The frontend source is the URL itself, not the local-content address.
    ASSERT_TRUE(config->build.frontend_dist.has_value());
    const Url* frontend = std::get_if<Url>(&*config->build.frontend_dist);
    ASSERT_NE(frontend, nullptr);
    EXPECT_EQ(frontend->scheme, "https");
    EXPECT_EQ(frontend->host, "app.example");
    // Compares addresses: app_url() returns the URL held in the frontend source itself.
    EXPECT_EQ(config->app_url(), frontend);
    EXPECT_FALSE(config->build.runner || config->build.before_dev_command || config->build.features);
    EXPECT_TRUE(config->build.additional_watch_folders.empty());

    EXPECT_EQ(config->bundle.icon, (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png",
                                                             "icons/128x128@2x.png", "icons/icon.icns",
                                                             "icons/icon.png"}));
    EXPECT_TRUE(config->bundle.active);
    EXPECT_FALSE(config->bundle.copyright || config->bundle.publisher);
    EXPECT_TRUE(config->plugins.empty());
}

TEST(Config, UnparsableApplicationUrlFails) {
    auto config = make_config("not a url", "io.example.orvelin");
    ASSERT_FALSE(config.has_value());
    // Only the start is compared, because the parser's own reason follows the colon.
    EXPECT_TRUE(config.error().text.starts_with("invalid window URL \"not a url\": ")) << config.error().text;
}

TEST(Config, OtherFrontendSourcesHaveNoApplicationUrl) {
    // Neither a default configuration nor a directory as frontend source holds a URL, and
    // app_url() answers both with a null pointer, which callers have to check.
    Config config;
    EXPECT_EQ(config.app_url(), nullptr);
    config.build.frontend_dist = FrontendDirectory{"dist"};
    EXPECT_EQ(config.app_url(), nullptr);
    EXPECT_EQ(pattern_name(IsolationPattern{"isolation"}), "isolation");
}

}  // namespace
}  // namespace orvelin::identity
