/*
 * Builds the configuration record from two build settings and answers lookups on it.
 * compiled_config hands the URL and identifier to make_config, which does all its parsing before
 * it fills in a record, so a bad URL yields an error and never a partial record. Fields not
 * assigned there keep the defaults of their structs. The lookups return pointers into the record
 * itself, which hold only while it lives and the entry they point at stays in place.
 */
#include "identity/config.h"

#include <nlohmann/json.hpp>

#include "identity/package_info.h"

#ifndef ORVELIN_APP_URL
#error "ORVELIN_APP_URL must be defined by the build"
#endif
#ifndef ORVELIN_IDENTIFIER
#error "ORVELIN_IDENTIFIER must be defined by the build"
#endif

namespace orvelin::identity {

namespace {

// The role ends up in the failure text, so the reader learns which use of the URL was being
// checked.
Result<Url> parse_app_url(std::string_view text, std::string_view role) {
    auto parsed = parse_url(text);
    if (!parsed)
        return make_error("invalid " + std::string(role) + " \"" + std::string(text) + "\": " + parsed.error().text);
    return std::move(parsed).value();
}

}  // namespace

std::string_view pattern_name(const Pattern& pattern) {
    return std::holds_alternative<IsolationPattern>(pattern) ? "isolation" : "brownfield";
}

Config::Config() = default;
Config::~Config() = default;
Config::Config(const Config&) = default;
Config::Config(Config&&) noexcept = default;
Config& Config::operator=(const Config&) = default;
Config& Config::operator=(Config&&) noexcept = default;

const WindowEntry* Config::find_window(std::string_view label) const {
    // Labels are compared exactly, and the first match wins if a label occurs twice.
    for (const auto& window : app.windows)
        if (window.label == label) return &window;
    return nullptr;
}

const Url* Config::app_url() const {
    if (!build.frontend_dist) return nullptr;
    // get_if gives null when the source is a directory or a file list, so callers see the same
    // result as for no source at all.
    return std::get_if<Url>(&*build.frontend_dist);
}

Result<Config> make_config(std::string_view app_url, std::string_view identifier) {
    // The same text is parsed for each of its three uses, so that each holds
    // exactly what parsing that text gives.
    ORVELIN_TRY(Url window_url, parse_app_url(app_url, "window URL"));
    (void)window_url;  // the window loads the text exactly as given; parsing only checks it
    ORVELIN_TRY(Url dev_url, parse_app_url(app_url, "development URL"));
    ORVELIN_TRY(Url frontend_url, parse_app_url(app_url, "frontend source URL"));

    Config config;
    config.product_name = std::string(kProductName);
    config.version = std::string(kPackageVersion);
    config.identifier = std::string(identifier);

    config.app.windows.push_back(main_window_entry(std::string(app_url)));

    config.build.dev_url = std::move(dev_url);
    // Stored as the Url alternative, which is what makes app_url() non-null for a record built
    // here.
    config.build.frontend_dist = FrontendSource(std::move(frontend_url));

    config.bundle.active = true;
    config.bundle.icon = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns",
                          "icons/icon.png"};
    return config;
}

Result<Config> compiled_config() { return make_config(ORVELIN_APP_URL, ORVELIN_IDENTIFIER); }

}  // namespace orvelin::identity
