/*
 * Decides whether a caller, known by its origin, window label and webview label, may run a
 * command, and turns an accepted key into a route to a plugin or application command. Both queries
 * walk the resolved tables through one helper, under the mutex, and there a matching deny entry
 * outweighs all allow entries. One query collects every matching entry; the other stops at the
 * first and then considers the exemptions.
 */
#include "acl/authority.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "acl/url_pattern.h"
#include "base/glob.h"

namespace orvelin::acl {
namespace {

constexpr std::string_view kPluginPrefix = "plugin:";

// Local entries match only local origins, and the other entries never do. A remote URL that does
// not parse matches no entry at all.
bool context_matches(const ExecutionContext& context, const Origin& origin) {
    if (context.kind == ExecutionContext::Kind::Local) return origin.is_local();
    if (origin.is_local()) return false;
    auto url = parse_url(origin.url);
    return url && url_pattern_matches(context.url_pattern, *url);
}

bool any_glob_matches(const std::vector<std::string>& patterns, std::string_view label) {
    return std::any_of(patterns.begin(), patterns.end(),
                       [&](const std::string& pattern) { return glob_match(pattern, label); });
}

// The key must already start with the prefix, which is cut off by length alone.
// "plugin:window|set_title|x" gives "window" and "set_title", dropping what follows the second
// bar; "plugin:window" gives an empty command.
GroupCommand split_plugin_key(std::string_view key) {
    std::string_view rest = key.substr(kPluginPrefix.size());
    std::size_t bar = rest.find('|');
    if (bar == std::string_view::npos) return GroupCommand{std::string(rest), {}};
    std::string_view command = rest.substr(bar + 1);
    command = command.substr(0, command.find('|'));
    return GroupCommand{std::string(rest.substr(0, bar)), std::string(command)};
}

}  // namespace

Authority::Authority(ResolvedTables tables) : m_tables(std::move(tables)) {}

Authority::Authority(ManifestTable manifests, ResolvedTables tables)
    : m_manifests(std::move(manifests)), m_tables(std::move(tables)) {}

Authority::~Authority() = default;

Result<std::unique_ptr<Authority>> Authority::compiled() {
    ManifestTable manifests = compiled_manifests();
    // Resolving comes first because the manifests are moved into the new object afterwards.
    ORVELIN_TRY(ResolvedTables tables, resolve(manifests, compiled_capability()));
    return std::make_unique<Authority>(std::move(manifests), std::move(tables));
}

namespace {

// Hands `take` each entry that grants `command_key` to this caller, until it
// returns false. A matching deny entry grants nothing.
template <typename Take>
void each_grant(const ResolvedTables& tables, std::string_view command_key, const Origin& origin,
                std::string_view window_label, std::string_view webview_label, Take take) {
    // Deny entries are compared by context only, not by label, so one match refuses the command
    // for every window and webview of that origin.
    if (auto denied = tables.denied_commands.find(command_key); denied != tables.denied_commands.end()) {
        for (const ResolvedCommand& entry : denied->second) {
            if (context_matches(entry.context, origin)) return;
        }
    }
    auto allowed = tables.allowed_commands.find(command_key);
    if (allowed == tables.allowed_commands.end()) return;
    for (const ResolvedCommand& entry : allowed->second) {
        if (!context_matches(entry.context, origin)) continue;
        // Either label is enough. An entry with both pattern lists empty grants nothing.
        if (any_glob_matches(entry.webview_patterns, webview_label) ||
            any_glob_matches(entry.window_patterns, window_label)) {
            if (!take(entry)) return;
        }
    }
}

}  // namespace

std::vector<ResolvedCommand> Authority::grant(std::string_view command_key, const Origin& origin,
                                              std::string_view window_label,
                                              std::string_view webview_label) const {
    std::lock_guard lock(m_mutex);
    std::vector<ResolvedCommand> passed;
    each_grant(m_tables, command_key, origin, window_label, webview_label, [&](const ResolvedCommand& entry) {
        // Entries are copied, so the result does not depend on the tables once the lock is
        // released.
        passed.push_back(entry);
        return true;
    });
    return passed;
}

Result<Route> Authority::authorize(std::string_view command_key, const Origin& origin,
                                   std::string_view window_label,
                                   std::string_view webview_label) const {
    bool granted = false;
    {
        std::lock_guard lock(m_mutex);
        each_grant(m_tables, command_key, origin, window_label, webview_label, [&](const ResolvedCommand&) {
            granted = true;
            // One grant settles the question, so the walk ends here.
            return false;
        });
    }
    const bool plugin = command_key.starts_with(kPluginPrefix);
    // The channel fetch key needs no grant. Application commands from a local origin need one only
    // when the tables ask for that check; from a remote origin they always do.
    const bool exempt = command_key == kChannelFetchKey ||
                        (!plugin && origin.is_local() && !m_tables.check_app_commands);
    if (!granted && !exempt) {
        return Error{"Command " + std::string(command_key) + " not allowed by ACL"};
    }
    if (plugin) return Route{split_plugin_key(command_key)};
    return Route{AppCommand{std::string(command_key)}};
}

}  // namespace orvelin::acl
