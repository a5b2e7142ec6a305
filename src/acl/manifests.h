#pragma once

// The permission vocabulary of every command group: one manifest per group
// ("core:window", ...) plus the umbrella manifest "core", each with its
// default permission set. Every command has an "allow-" and a "deny-"
// permission; nothing else is in the manifests.

#include <cstdint>
#include <map>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvelin::acl {

inline constexpr std::string_view kDefaultSetId = "default";

struct Permission {
    std::string identifier;  // local: "allow-set-title"
    std::optional<std::string> description;
    std::vector<std::string> allowed_commands;  // command names in snake case
    std::vector<std::string> denied_commands;
    std::optional<std::vector<nlohmann::json>> allowed_scope;
    std::optional<std::vector<nlohmann::json>> denied_scope;
    std::optional<std::vector<std::string>> platforms;  // absent: every platform
    std::optional<uint64_t> version;
};

struct PermissionSet {
    std::string identifier;  // local: "default"
    std::string description;
    // A member without ":" is a local identifier of the same manifest; one
    // with ":" is qualified ("core:app:default").
    std::vector<std::string> permissions;
};

struct Manifest {
    std::optional<PermissionSet> default_set;
    std::map<std::string, Permission, std::less<>> permissions;
    std::map<std::string, PermissionSet, std::less<>> permission_sets;
    std::shared_ptr<const nlohmann::json> global_scope_schema;  // null: none
};

// Keyed by manifest key: "core", "core:app", ... "core:window".
using ManifestTable = std::map<std::string, Manifest, std::less<>>;

// "set_title" -> "set-title".
std::string kebab_case(std::string_view command);

// The manifests compiled into the program.
ManifestTable compiled_manifests();

}  // namespace orvelin::acl
