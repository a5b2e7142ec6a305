/*
 * Turns a capability's permission identifiers into lookup tables of allowed and denied command
 * keys. resolve() hands each identifier to a Resolver, whose expand() and expand_set() call each
 * other until only single permissions are left, and their keys are collected in one Grants. Then
 * every collected key gets one entry per execution context, all with the capability's window and
 * web view patterns. The first error ends the resolution, so a caller gets complete tables or
 * none.
 */
#include "acl/tables.h"

#include <nlohmann/json.hpp>
#include <set>

namespace orvelin::acl {
namespace {

struct QualifiedId {
    std::string_view manifest;
    std::string_view local;
};

// "core:app:allow-version" -> "core:app" + "allow-version": the local part
// never contains ":", the manifest key may.
std::optional<QualifiedId> split_qualified(std::string_view id) {
    std::size_t colon = id.rfind(':');
    if (colon == std::string_view::npos) return std::nullopt;
    return QualifiedId{id.substr(0, colon), id.substr(colon + 1)};
}

// "core:window" -> "window"; the umbrella manifest has no group of its own.
std::string_view group_of(std::string_view manifest_key) {
    constexpr std::string_view kPrefix = "core:";
    if (manifest_key.starts_with(kPrefix)) return manifest_key.substr(kPrefix.size());
    return manifest_key;
}

struct Grants {
    // Ordered sets, so that a command reached twice is granted once.
    std::set<std::string> allowed;
    std::set<std::string> denied;
};

class Resolver {
public:
    explicit Resolver(const ManifestTable& manifests) : m_manifests(manifests) {}

    Result<void> expand(std::string_view manifest_key, std::string_view local_id, Grants& grants) {
        auto manifest_it = m_manifests.find(manifest_key);
        if (manifest_it == m_manifests.end()) {
            return Error{"unknown permission manifest " + std::string(manifest_key)};
        }
        const Manifest& manifest = manifest_it->second;

        // Sets are looked up before permissions, so an identifier that names both means the set.
        // "default" in a manifest without a default set goes on to the lookups below and, if these
        // find nothing, ends in the error.
        const PermissionSet* set = nullptr;
        if (local_id == kDefaultSetId && manifest.default_set) {
            set = &*manifest.default_set;
        } else if (auto it = manifest.permission_sets.find(local_id);
                   it != manifest.permission_sets.end()) {
            set = &it->second;
        }
        if (set) return expand_set(manifest_key, local_id, *set, grants);

        auto permission_it = manifest.permissions.find(local_id);
        if (permission_it == manifest.permissions.end()) {
            return Error{"unknown permission " + std::string(manifest_key) + ":" +
                         std::string(local_id)};
        }
        std::string_view group = group_of(manifest_key);
        for (const std::string& command : permission_it->second.allowed_commands) {
            grants.allowed.insert(command_key(group, command));
        }
        for (const std::string& command : permission_it->second.denied_commands) {
            grants.denied.insert(command_key(group, command));
        }
        return {};
    }

private:
    Result<void> expand_set(std::string_view manifest_key, std::string_view local_id,
                            const PermissionSet& set, Grants& grants) {
        std::string qualified = std::string(manifest_key) + ":" + std::string(local_id);
        // A set that reaches itself again would expand for ever.
        if (!m_expanding.insert(qualified).second) {
            return Error{"permission set " + qualified + " contains itself"};
        }
        for (const std::string& member : set.permissions) {
            auto split = split_qualified(member);
            // A qualified member switches to the manifest it names; a local one stays in the
            // current manifest. So "core:app:default" inside "core" leads to "core:app", where
            // "allow-version" is then found without a prefix.
            Result<void> expanded = split ? expand(split->manifest, split->local, grants)
                                          : expand(manifest_key, member, grants);
            if (!expanded) return expanded;
        }
        // The set counts as open only while its members are expanded. Without this, a second path
        // to the same set would be reported as a cycle. Error returns skip this line, but
        // resolve() then drops the resolver.
        m_expanding.erase(qualified);
        return {};
    }

    // Held by reference: the table has to outlive the resolver, as it does in resolve().
    const ManifestTable& m_manifests;
    std::set<std::string> m_expanding;
};

}  // namespace

std::string command_key(std::string_view group, std::string_view command) {
    std::string key = "plugin:";
    key += group;
    key += '|';
    key += command;
    return key;
}

Result<ResolvedTables> resolve(const ManifestTable& manifests, const Capability& capability) {
    Grants grants;
    Resolver resolver(manifests);
    for (const std::string& id : capability.permissions) {
        auto split = split_qualified(id);
        if (!split) return Error{"permission " + id + " is not qualified with its manifest"};
        if (auto expanded = resolver.expand(split->manifest, split->local, grants); !expanded) {
            return expanded.error();
        }
    }

    // A capability with neither local pages nor remote patterns leaves this empty, and then no key
    // enters the tables at all.
    std::vector<ExecutionContext> contexts;
    if (capability.local) contexts.push_back({ExecutionContext::Kind::Local, {}});
    for (const std::string& pattern : capability.remote_url_patterns) {
        contexts.push_back({ExecutionContext::Kind::Remote, pattern});
    }

    // Entries multiply: with local set and two remote patterns, each key gets three, the local one
    // first. The sets hand over their keys sorted and without repeats.
    auto add_entries = [&](const std::set<std::string>& keys, CommandTable& table) {
        for (const std::string& key : keys) {
            for (const ExecutionContext& context : contexts) {
                table[key].push_back(ResolvedCommand{context, capability.window_patterns,
                                                     capability.webview_patterns, std::nullopt});
            }
        }
    };
    ResolvedTables tables;
    add_entries(grants.allowed, tables.allowed_commands);
    add_entries(grants.denied, tables.denied_commands);
    return tables;
}

Capability compiled_capability() {
    Capability capability;
    capability.window_patterns = {"main"};
    capability.local = true;
    capability.permissions = {"core:default"};
    return capability;
}

}  // namespace orvelin::acl
