#pragma once

// The configuration record: compiled in, built once at start-up and read-only
// afterwards. Five sections: identity, application (windows, security), build,
// packaging and plugin settings.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/result.h"
#include "base/url.h"
#include "identity/window_entry.h"

namespace orvelin::identity {

// A content security policy: one policy text, or directive name -> sources.
using CspDirectives = std::map<std::string, std::vector<std::string>>;
using ContentSecurityPolicy = std::variant<std::string, CspDirectives>;

// Either "exempt nothing / everything" as a flag, or the directive names whose
// policy may not be rewritten.
using CspRewriteExemption = std::variant<bool, std::vector<std::string>>;

// The scheme that would serve local files to the page; disabled here.
struct LocalFileProtocol {
    std::vector<std::string> scope;  // allowed paths
    bool enable = false;
};

// How page calls reach the native side: directly (brownfield), or through an
// isolation frame whose content lives in a directory.
struct BrownfieldPattern {};
struct IsolationPattern {
    std::filesystem::path dir;
};
using Pattern = std::variant<BrownfieldPattern, IsolationPattern>;

// "brownfield" or "isolation", as stated to the page.
std::string_view pattern_name(const Pattern& pattern);

struct SecurityConfig {
    std::optional<ContentSecurityPolicy> csp;
    std::optional<ContentSecurityPolicy> dev_csp;
    bool freeze_prototype = false;
    CspRewriteExemption csp_rewrite_exemption = false;
    LocalFileProtocol local_file_protocol;
    Pattern pattern = BrownfieldPattern{};
    std::vector<std::string> capabilities;  // only the compiled capability applies when empty
    std::optional<std::map<std::string, std::string>> headers;  // extra local-content headers
};

struct TrayIconSettings {
    std::optional<std::string> id;
    std::filesystem::path icon_path;
    bool icon_as_template = false;
    std::optional<std::string> title;
    std::optional<std::string> tooltip;
};

struct AppSection {
    std::vector<WindowEntry> windows;
    SecurityConfig security;
    std::optional<TrayIconSettings> tray_icon;
    // The three switches; nothing in this program depends on turning one on.
    bool macos_private_api = false;
    bool with_global_api = false;  // page-global bridge API scripts
    bool enable_gtk_app_id = false;
};

// Where the application's pages come from: a URL, a directory, or a list of files.
struct FrontendDirectory {
    std::filesystem::path dir;
};
struct FrontendFiles {
    std::vector<std::filesystem::path> files;
};
using FrontendSource = std::variant<Url, FrontendDirectory, FrontendFiles>;

struct BuildSection {
    std::optional<Url> dev_url;
    std::optional<FrontendSource> frontend_dist;
    // Used only while building the application.
    std::optional<std::string> runner;
    std::optional<std::string> before_dev_command;
    std::optional<std::string> before_build_command;
    std::optional<std::string> before_bundle_command;
    std::optional<std::vector<std::string>> features;
    std::vector<std::filesystem::path> additional_watch_folders;
    bool remove_unused_commands = false;
};

// Settings for packaging the application as an installable bundle. The
// running program reads only copyright and publisher (About panel).
struct PackagingSection {
    bool active = false;
    std::vector<std::string> icon;
    std::optional<std::string> copyright;
    std::optional<std::string> publisher;
    std::optional<std::string> homepage;
    std::optional<std::string> category;
    std::optional<std::string> short_description;
    std::optional<std::string> long_description;
    std::optional<std::string> license;
};

struct Config {
    // Defined where the JSON type is complete (config.cpp), so that a file
    // that only holds or passes a Config needs the forward declaration alone.
    Config();
    ~Config();
    Config(const Config&);
    Config(Config&&) noexcept;
    Config& operator=(const Config&);
    Config& operator=(Config&&) noexcept;

    // Identity.
    std::optional<std::string> schema;
    std::optional<std::string> product_name;
    std::optional<std::string> main_binary_name;
    std::optional<std::string> version;
    std::string identifier;

    AppSection app;
    BuildSection build;
    PackagingSection bundle;
    std::map<std::string, nlohmann::json> plugins;

    // The window entry with that label, or null.
    const WindowEntry* find_window(std::string_view label) const;

    // The frontend source when it is a URL (the application URL whose pages
    // count as the application's own), otherwise null.
    const Url* app_url() const;
};

// Builds this program's record for the given application URL and identifier.
// The URL is parsed for the window, the development URL and the frontend
// source; a parse failure is returned.
Result<Config> make_config(std::string_view app_url, std::string_view identifier);

// The record from the build settings ORVELIN_APP_URL and ORVELIN_IDENTIFIER.
Result<Config> compiled_config();

}  // namespace orvelin::identity
