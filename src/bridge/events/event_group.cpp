/*
 * Turns the page's event calls into EventHub calls. Each handler reads its arguments in turn, and
 * the first one that fails ends the call with its error before the hub is touched; add_sync then
 * passes the value or the error text to the responder. The handlers keep no state of their own:
 * what a listen records is found by later emits through the shared hub.
 */
#include "bridge/events/event_group.h"

#include "bridge/events/event_hub.h"
#include "bridge/events/event_name.h"
#include "orvelin_bridge_embedded.h"

namespace orvelin::bridge {

namespace {

// The `event` argument: a string that is a valid event name.
Result<std::string> read_event_name(const Args& args) {
    ORVELIN_TRY(auto name, args.required<std::string>("event"));
    // The hub checks the name again, but its error carries only the reason; args.error is also
    // given the name of the argument.
    if (auto valid = check_event_name(name); !valid) return args.error("event", valid.error().text);
    return name;
}

// The optional `payload` argument as JSON text; absent or null is "null".
Result<std::string> read_payload(const Args& args) {
    ORVELIN_TRY(auto payload, args.optional<Json>("payload"));
    // The text is later placed in a script as an expression, so it must not be empty: without a
    // payload the script reads `payload: null`.
    return payload ? json_text(*payload) : std::string("null");
}

}  // namespace

std::unique_ptr<CommandGroup> make_event_group(EventHub& hub) {
    auto group = std::make_unique<CommandGroup>("event", std::string(scripts::kEvent));

    group->add_sync("listen", [&hub](Call& call) -> Result<OrderedJson> {
        auto args = call.args();
        ORVELIN_TRY(auto event, read_event_name(args));
        ORVELIN_TRY(auto target, args.required<EventTarget>("target"));
        ORVELIN_TRY(auto handler, args.required<uint32_t>("handler"));
        // The label comes from the call and not from an argument, so a page can register listeners
        // only in its own web view, while the target is the page's choice.
        ORVELIN_TRY(auto id, hub.listen(call.webview_label, event, target, handler));
        return OrderedJson(id);
    });

    group->add_sync("unlisten", [&hub](Call& call) -> Result<OrderedJson> {
        auto args = call.args();
        ORVELIN_TRY(auto event, read_event_name(args));
        ORVELIN_TRY(auto id, args.required<ListenerId>("eventId"));
        hub.unlisten(event, id);
        return OrderedJson(nullptr);
    });

    group->add_sync("emit", [&hub](Call& call) -> Result<OrderedJson> {
        auto args = call.args();
        ORVELIN_TRY(auto event, read_event_name(args));
        ORVELIN_TRY(auto payload, read_payload(args));
        if (auto emitted = hub.emit(event, payload); !emitted) return emitted.error();
        return OrderedJson(nullptr);
    });

    group->add_sync("emit_to", [&hub](Call& call) -> Result<OrderedJson> {
        auto args = call.args();
        ORVELIN_TRY(auto target, args.required<EventTarget>("target"));
        ORVELIN_TRY(auto event, read_event_name(args));
        ORVELIN_TRY(auto payload, read_payload(args));
        if (auto emitted = hub.emit_to(target, event, payload); !emitted) return emitted.error();
        return OrderedJson(nullptr);
    });

    return group;
}

}  // namespace orvelin::bridge
