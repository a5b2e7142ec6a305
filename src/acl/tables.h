#pragma once

// The resolved permission tables that every call is checked against, and the
// resolution that produces them from the manifests and a capability.

#include <cstdint>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "acl/manifests.h"
#include "base/result.h"

namespace orvelin::acl {

// Which pages an entry applies to: the application's own (local) pages, or
// remote pages whose URL passes a URL pattern.
struct ExecutionContext {
    enum class Kind { Local, Remote };
    Kind kind = Kind::Local;
    std::string url_pattern;  // remote only

    bool operator==(const ExecutionContext&) const = default;
};

// One grant of a command key.
struct ResolvedCommand {
    ExecutionContext context;
    std::vector<std::string> window_patterns;   // globs over the whole window label
    std::vector<std::string> webview_patterns;  // globs over the whole web view label
    std::optional<uint64_t> scope_id;

    bool operator==(const ResolvedCommand&) const = default;
};

// Command key ("plugin:window|title") -> its grants, in order.
using CommandTable = std::map<std::string, std::vector<ResolvedCommand>, std::less<>>;

struct ScopeValues {
    std::vector<nlohmann::json> allowed;
    std::vector<nlohmann::json> denied;
};

struct ResolvedTables {
    // Whether keys that do not begin with "plugin:" are checked as well.
    bool check_app_commands = false;
    CommandTable allowed_commands;
    CommandTable denied_commands;
    std::map<uint64_t, ScopeValues> command_scopes;
    std::map<std::string, ScopeValues, std::less<>> global_scopes;  // by manifest key
};

// What a capability grants, and to which windows, web views and pages.
struct Capability {
    std::vector<std::string> window_patterns;
    std::vector<std::string> webview_patterns;
    bool local = true;
    std::vector<std::string> remote_url_patterns;
    std::vector<std::string> permissions;  // qualified identifiers ("core:default")
};

// "plugin:" + group + "|" + command.
std::string command_key(std::string_view group, std::string_view command);

// Expands the capability's permissions through the manifests' sets. Fails on
// an identifier that names nothing, on an unqualified top-level identifier and
// on a set that contains itself.
Result<ResolvedTables> resolve(const ManifestTable& manifests, const Capability& capability);

// The one capability the program grants: every default set, to local pages
// of the window "main".
Capability compiled_capability();

}  // namespace orvelin::acl
