#pragma once

// The native end of the page bridge: the command groups, the invoke key of
// this launch, and dispatch of every call from either transport.

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "acl/authority.h"
#include "base/url.h"
#include "bridge/call.h"
#include "bridge/command_group.h"
#include "shell/call_message.h"
#include "shell/scheme.h"

namespace orvelin::bridge {

// Which web view a call came from.
struct Caller {
    std::string webview_label;
    std::string window_label;
};

inline constexpr size_t kMaxParkedRequests = 256;

class Bridge {
public:
    // Writes the mismatch line; tests capture it instead of stderr.
    using Diagnostics = std::function<void(std::string_view line)>;

    Bridge(std::string invoke_key, const acl::Authority& authority, Url app_url, Services& services);

    // Groups are registered in order; their page scripts run in that order.
    void register_group(std::unique_ptr<CommandGroup> group);
    const CommandGroup* group(std::string_view name) const;
    // Every group, in the order registered.
    std::vector<const CommandGroup*> groups() const;
    std::vector<std::string> group_scripts() const;

    const std::string& invoke_key() const { return m_invoke_key; }
    Services& services() { return m_services; }
    void set_diagnostics(Diagnostics diagnostics) { m_diagnostics = std::move(diagnostics); }

    enum class Outcome { Dispatched, Dropped };

    // Dispatch of one parsed call. `deliver` receives the answer exactly once,
    // unless the invoke key does not match: then the call is dropped unanswered.
    Outcome dispatch(CallRequest call, const Caller& caller, std::function<void(Answer)> deliver);

    // Whether the body of a request to the "ipc" scheme, of which only the
    // headers are known yet, can change its answer: not for a call that will
    // be dropped (wrong invoke key) or refused whatever its body says.
    bool wants_scheme_body(const Caller& caller, const shell::SchemeRequest& head);

    // A request to the "ipc" scheme, answered through the responder exactly once.
    void handle_scheme_request(const Caller& caller, shell::SchemeRequest request,
                               std::unique_ptr<shell::SchemeResponder> responder);

    // A call posted to the message handler for a direct reply, answered
    // through the replier exactly once unless it is dropped.
    void handle_call_message(const Caller& caller, shell::CallMessage message,
                             std::unique_ptr<shell::MessageReplier> replier);

    // Calls posted together for one direct reply, dispatched in order. The
    // batch is answered once every call has run: a call answered meanwhile
    // has its reply in the batch's, a call answered later gets its answer by
    // script, and a dropped call none.
    void handle_call_batch(const Caller& caller, std::vector<shell::CallMessage> messages,
                           std::unique_ptr<shell::MessageReplier> replier);

    // A text posted to the message handler by the web view `caller`, whose
    // current main-frame URL is `origin`. Answers are evaluated in that web view.
    void handle_script_message(const Caller& caller, std::string_view text, std::string origin);

private:
    acl::Origin origin_of(const std::string& url);
    void run_command(const acl::GroupCommand& route, const CallRequest& call, const Caller& caller,
                     Responder responder);

    std::string m_invoke_key;
    const acl::Authority& m_authority;
    Url m_app_url;
    Services& m_services;
    std::vector<std::unique_ptr<CommandGroup>> m_groups;
    Diagnostics m_diagnostics;
    // Dropped calls keep their way back (a scheme request, a message reply)
    // open, so their page promises never settle; the oldest is released once
    // too many are held.
    void park(std::shared_ptr<void> way_back);
    // The call a direct-reply text carries, read and parsed; the failure's
    // text is the one the page's promise rejects with.
    Result<CallRequest> read_call_message(const Caller& caller, const shell::CallMessage& message);
    std::deque<std::shared_ptr<void>> m_parked;
    // The classification of the last origin seen: every call of a page
    // carries the same one, and classifying means parsing it as a URL.
    std::mutex m_origin_mutex;
    acl::Origin m_last_origin;
    bool m_has_last_origin = false;
};

// Compares two keys in time that does not depend on where they differ.
bool keys_match(std::string_view expected, std::string_view given);

}  // namespace orvelin::bridge
