#pragma once

// The authority: the one shared object that holds the permission tables and
// decides, per call, whether it may run and where it goes.

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "acl/manifests.h"
#include "acl/origin.h"
#include "acl/tables.h"
#include "base/result.h"

namespace orvelin::acl {

// The page fetches channel data with this key; it is never refused, whatever
// the page's origin, because channel data only exists for calls that were
// already authorised.
inline constexpr std::string_view kChannelFetchKey = "plugin:__BRIDGE_CHANNEL__|fetch";

// Where an authorised call goes.
struct GroupCommand {
    std::string group;    // "window"
    std::string command;  // "inner_size" (empty when the key has no "|")
};
struct AppCommand {
    std::string key;  // the whole key, which does not begin with "plugin:"
};
using Route = std::variant<GroupCommand, AppCommand>;

class Authority {
public:
    explicit Authority(ResolvedTables tables);
    Authority(ManifestTable manifests, ResolvedTables tables);
    // Out of line: the tables hold JSON values, whose type is complete in authority.cpp.
    ~Authority();

    // The compiled tables: the manifests and the one capability, resolved.
    static Result<std::unique_ptr<Authority>> compiled();

    const ManifestTable& manifests() const { return m_manifests; }
    const ResolvedTables& tables() const { return m_tables; }

    // The access check alone: the allowed entries that match the call, in
    // table order; empty when the key is denied, absent or matches no entry.
    std::vector<ResolvedCommand> grant(std::string_view command_key, const Origin& origin,
                                       std::string_view window_label,
                                       std::string_view webview_label) const;

    // Access check and gate. The error is the refusal text the page receives
    // ("Command {} not allowed by ACL"); group and command presence is the
    // dispatcher's business.
    Result<Route> authorize(std::string_view command_key, const Origin& origin,
                            std::string_view window_label, std::string_view webview_label) const;

private:
    mutable std::mutex m_mutex;
    ManifestTable m_manifests;
    ResolvedTables m_tables;
};

}  // namespace orvelin::acl
