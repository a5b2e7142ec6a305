/*
 * Takes calls from a page by scheme request, direct-reply message, batch or script message, and
 * runs the matching group command. Each entry point parses its input into a CallRequest and passes
 * it to dispatch with a function that carries the answer back the same way. dispatch checks the
 * invoke key, asks the authority for a route and hands a one-shot Responder to the command, which
 * may answer later. A call with the wrong key gets no answer at all.
 */
#include "bridge/bridge.h"

#include <cstdio>
#include <exception>
#include <mutex>

#include "acl/origin.h"
#include "bridge/json_text.h"
#include "bridge/message_transport.h"
#include "bridge/reply_transport.h"
#include "bridge/scheme_transport.h"
#include "shell/registry.h"

namespace orvelin::bridge {

// The loop runs over the whole expected key whatever was given, gathering differences with OR
// instead of leaving early. Missing characters count as 0, and a length mismatch sets the result
// to nonzero from the start. For "abc" against "abd" only the last step differs, 0x63 ^ 0x64 = 7,
// so the result is false.
bool keys_match(std::string_view expected, std::string_view given) {
    unsigned char difference = expected.size() == given.size() ? 0 : 1;
    for (size_t i = 0; i < expected.size(); ++i) {
        unsigned char g = i < given.size() ? static_cast<unsigned char>(given[i]) : 0;
        difference |= static_cast<unsigned char>(expected[i]) ^ g;
    }
    return difference == 0;
}

Bridge::Bridge(std::string invoke_key, const acl::Authority& authority, Url app_url,
               Services& services)
    : m_invoke_key(std::move(invoke_key)),
      m_authority(authority),
      m_app_url(std::move(app_url)),
      m_services(services),
      m_diagnostics([](std::string_view line) {
          // The precision argument is needed because a string_view need not end in a null
          // character.
          std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
      }) {}

void Bridge::register_group(std::unique_ptr<CommandGroup> group) {
    m_groups.push_back(std::move(group));
}

// With two groups of the same name, the one registered first is found. The pointer stays owned by
// the bridge.
const CommandGroup* Bridge::group(std::string_view name) const {
    for (const auto& group : m_groups)
        if (group->name() == name) return group.get();
    return nullptr;
}

std::vector<const CommandGroup*> Bridge::groups() const {
    std::vector<const CommandGroup*> all;
    for (const auto& group : m_groups) all.push_back(group.get());
    return all;
}

std::vector<std::string> Bridge::group_scripts() const {
    std::vector<std::string> scripts;
    for (const auto& group : m_groups)
        if (!group->page_script().empty()) scripts.push_back(group->page_script());
    return scripts;
}

// Remembers one classification and replaces it when the URL changes. The result is returned by
// value, so the caller holds no reference into the cache after the lock is released.
acl::Origin Bridge::origin_of(const std::string& url) {
    std::lock_guard lock(m_origin_mutex);
    // The flag tells "nothing classified yet" apart from a cached empty URL.
    if (!m_has_last_origin || m_last_origin.url != url) {
        m_last_origin = acl::classify_origin(url, m_app_url);
        m_has_last_origin = true;
    }
    return m_last_origin;
}

Bridge::Outcome Bridge::dispatch(CallRequest call, const Caller& caller,
                                 std::function<void(Answer)> deliver) {
    acl::Origin origin = origin_of(call.origin);
    if (!keys_match(m_invoke_key, call.invoke_key)) {
        m_diagnostics("a bridge call was dropped: its invoke key does not match this launch's key");
        return Outcome::Dropped;
    }
    // Created only after the key check: a Responder destroyed unanswered sends an error, which
    // would answer a call that must stay unanswered.
    Responder responder(std::move(deliver));

    auto route = m_authority.authorize(call.command_key, origin, caller.window_label, caller.webview_label);
    if (!route) {
        responder.fail(route.error().text);
    } else if (auto* app_command = std::get_if<acl::AppCommand>(&*route)) {
        // The program defines no commands of its own.
        responder.fail("Command " + app_command->key + " not found");
    } else {
        run_command(std::get<acl::GroupCommand>(*route), call, caller, std::move(responder));
    }
    // This must follow run_command, which passes the body on to the handler.
    if (auto* payload = std::get_if<Json>(&call.body)) release_json(*payload);
    return Outcome::Dispatched;
}

// Both lookups can fail, and each failure is answered here.
void Bridge::run_command(const acl::GroupCommand& route, const CallRequest& call,
                         const Caller& caller, Responder responder) {
    const CommandGroup* target = group(route.group);
    if (!target) {
        responder.fail("plugin " + route.group + " not found");
        return;
    }
    const CommandGroup::Handler* handler = target->find(route.command);
    if (!handler) {
        responder.fail("Command " + route.command + " not found");
        return;
    }
    Call command_call{route.command, call.body,    caller.webview_label, caller.window_label,
                      call.headers,  m_services, std::move(responder)};
    // If the handler had already answered, or moved the responder elsewhere, the fail below does
    // nothing because the sink is gone.
    try {
        (*handler)(command_call);
    } catch (const std::exception& e) {
        // A command must answer with a value; an escaped exception still gets one.
        command_call.responder.fail(std::string("runtime error: ") + e.what());
    }
}

// Makes the same key and authority checks as dispatch, from the headers alone. Keep the two in
// step: a false here means the command will not run, so the body can be left unread.
bool Bridge::wants_scheme_body(const Caller& caller, const shell::SchemeRequest& head) {
    if (head.method != "POST") return false;
    auto call = parse_scheme_head(head);
    if (!call) return false;  // answered with the header's failure
    if (!keys_match(m_invoke_key, call->invoke_key)) return false;
    auto route = m_authority.authorize(call->command_key, origin_of(call->origin), caller.window_label,
                                       caller.webview_label);
    // An app command is answered as not found whatever its body holds, so only a group command
    // needs one.
    return route && std::holds_alternative<acl::GroupCommand>(*route);
}

void Bridge::handle_scheme_request(const Caller& caller, shell::SchemeRequest request,
                                   std::unique_ptr<shell::SchemeResponder> responder) {
    // A request delivered without its body can only be one whose answer does
    // not depend on it; should that have changed meanwhile, no command runs
    // on a body it never got.
    if (!request.body_read && wants_scheme_body(caller, request)) {
        responder->respond(plain_response(500, "failed to read request body"));
        return;
    }
    if (request.method == "OPTIONS") {
        responder->respond(options_response());
        return;
    }
    if (request.method != "POST") {
        responder->respond(method_not_allowed_response());
        return;
    }
    // The request is moved from here, so the checks on its method and body come first.
    auto call = parse_scheme_request(std::move(request));
    if (!call) {
        responder->respond(plain_response(500, call.error().text));
        return;
    }
    // std::function needs a copyable callable, which a captured unique_ptr would prevent. Sharing
    // also leaves a reference to park if the call is dropped.
    std::shared_ptr<shell::SchemeResponder> shared(std::move(responder));
    auto outcome = dispatch(std::move(*call), caller, [shared](Answer answer) {
        shared->respond(encode_scheme_answer(answer));
    });
    // The answer function died with dispatch, so this is the last reference. Without parking it,
    // the responder would be destroyed here.
    if (outcome == Outcome::Dropped) park(std::move(shared));
}

Result<CallRequest> Bridge::read_call_message(const Caller& caller, const shell::CallMessage& message) {
    // As on the scheme: a large body that cannot change the answer is not
    // copied out of the message, let alone parsed.
    return call_request_of(message, [&](const shell::SchemeRequest& head) { return wants_scheme_body(caller, head); });
}

void Bridge::handle_call_message(const Caller& caller, shell::CallMessage message,
                                 std::unique_ptr<shell::MessageReplier> replier) {
    // Checked before the message is read, so a call from a web view that is gone is refused
    // without any parsing.
    if (!m_services.registry.webview(caller.webview_label)) {
        replier->reply(failure_reply("failed to acquire webview reference"));
        return;
    }
    auto call = read_call_message(caller, message);
    message = {};  // the engine's text is not needed past this point
    if (!call) {
        replier->reply(failure_reply(call.error().text));
        return;
    }
    std::shared_ptr<shell::MessageReplier> shared(std::move(replier));
    auto outcome = dispatch(std::move(*call), caller, [shared](Answer answer) {
        shared->reply(encode_reply_answer(std::move(answer)));
    });
    if (outcome == Outcome::Dropped) park(std::move(shared));
}

namespace {

// The replies of a batch's calls, gathered while they run. `sent` is set
// once the batch's reply has gone out; an answer after that goes by script.
struct CallBatch {
    // Guards the two fields below once answers can arrive.
    std::mutex mutex;
    // One entry per message, at the message's index. It stays empty if the call was dropped or is
    // still unanswered when the batch goes out.
    std::vector<std::string> replies;
    bool sent = false;
};

}  // namespace

// Say three calls arrive: the first answers at once, the second keeps its responder and the third
// has a wrong key. The batch goes out with only the first entry filled, the second call is
// answered later by script, and the third never is.
void Bridge::handle_call_batch(const Caller& caller, std::vector<shell::CallMessage> messages,
                               std::unique_ptr<shell::MessageReplier> replier) {
    if (!m_services.registry.webview(caller.webview_label)) {
        // The failure is repeated once per message, so every call in the batch gets its own.
        replier->reply(encode_batch_reply(
            std::vector<std::string>(messages.size(), failure_reply("failed to acquire webview reference"))));
        return;
    }
    auto batch = std::make_shared<CallBatch>();
    batch->replies.resize(messages.size());
    shell::Registry& registry = m_services.registry;
    for (size_t i = 0; i < messages.size(); ++i) {
        auto call = read_call_message(caller, messages[i]);
        messages[i] = {};
        if (!call) {
            // No lock is needed: a call that failed to parse has no answer function, so nothing
            // else writes this entry, and the vector keeps its size during the loop.
            batch->replies[i] = failure_reply(call.error().text);
            continue;
        }
        // Copied out before the call is moved, since a late answer needs the ids to reach the
        // page's callbacks.
        uint32_t callback = call->callback, error = call->error;
        // The outcome is ignored because the replier belongs to the whole batch, so there is
        // nothing to park for one dropped call. The registry is captured by reference and must
        // outlive any responder a command still holds.
        dispatch(std::move(*call), caller,
                 [batch, i, callback, error, label = caller.webview_label, &registry](Answer answer) {
                     {
                         std::lock_guard lock(batch->mutex);
                         if (!batch->sent) {
                             batch->replies[i] = encode_reply_answer(std::move(answer));
                             return;
                         }
                     }
                     // Reached only after the batch's reply was built, with the lock released. The
                     // web view is looked up again by label because it may have closed since.
                     if (auto* target = registry.webview(label))
                         target->native->evaluate_script(late_answer_script(callback, error, answer));
                 });
    }
    std::string reply;
    {
        // Setting the flag and encoding the replies under one lock means an answer either lands in
        // the batch or sees the flag and goes by script; none falls between.
        std::lock_guard lock(batch->mutex);
        batch->sent = true;
        reply = encode_batch_reply(batch->replies);
        // Pending answer functions keep the batch alive, so the texts are freed now rather than
        // with the last of them.
        batch->replies = {};
    }
    replier->reply(std::move(reply));
}

// The shared_ptr<void> still destroys the object as its real type. With 256 entries held, parking
// one more releases the oldest. The queue has no lock, so calls must not overlap.
void Bridge::park(std::shared_ptr<void> way_back) {
    m_parked.push_back(std::move(way_back));
    if (m_parked.size() > kMaxParkedRequests) m_parked.pop_front();
}

void Bridge::handle_script_message(const Caller& caller, std::string_view text, std::string origin) {
    auto* webview = m_services.registry.webview(caller.webview_label);
    if (!webview) return;  // the web view is gone: nothing to answer
    auto call = parse_call_message(text, std::move(origin));
    if (!call) {
        // Without a parsed call there are no callback ids to answer through, so the failure goes
        // to the page's console.
        webview->native->evaluate_script(console_error_script(call.error().text));
        return;
    }
    uint32_t callback = call->callback, error = call->error;
    shell::Registry& registry = m_services.registry;
    // A dropped call needs no parking here: there is no reply object, and its callbacks simply
    // never run.
    dispatch(std::move(*call), caller,
             [callback, error, label = caller.webview_label, &registry](Answer answer) {
                 if (auto* target = registry.webview(label))
                     target->native->evaluate_script(answer_script(callback, error, answer));
             });
}

}  // namespace orvelin::bridge
