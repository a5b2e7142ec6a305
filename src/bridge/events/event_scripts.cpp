/*
 * Builds the JavaScript that the event hub evaluates in web views: one script registers a
 * listener, the other delivers an event to a list of listener ids. The first fills an embedded
 * template with values already written as JSON or digits. The second is joined piece by piece and
 * takes the event name and payload verbatim, so callers must pass a checked name and valid JSON
 * text.
 */
#include "bridge/events/event_scripts.h"

#include <map>

#include "orvelin_bridge_embedded.h"

namespace orvelin::bridge {

namespace {

// Fills __TEMPLATE_<name>__ placeholders in one pass over the template, so a
// value that itself looks like a placeholder (an event name may) stays as it is.
std::string fill_once(std::string_view text, const std::map<std::string, std::string, std::less<>>& values) {
    static constexpr std::string_view kOpen = "__TEMPLATE_";
    static constexpr std::string_view kClose = "__";
    std::string out;
    out.reserve(text.size() + 128);
    size_t at = 0;
    while (at < text.size()) {
        size_t open = text.find(kOpen, at);
        if (open == std::string_view::npos) break;
        size_t name_start = open + kOpen.size();
        size_t close = text.find(kClose, name_start);
        if (close == std::string_view::npos) break;
        auto value = values.find(text.substr(name_start, close - name_start));
        out.append(text, at, open - at);
        if (value != values.end()) {
            out += value->second;
            at = close + kClose.size();
        } else {
            // An unknown name keeps its opening marker and the scan resumes right after it, so a
            // placeholder that begins further on is still found and filled.
            out.append(kOpen);
            at = name_start;
        }
    }
    // Copies the tail that either break left, an unclosed marker included; after a full scan `at`
    // equals the size and this adds nothing.
    out.append(text.substr(at));
    return out;
}

}  // namespace

std::string json_text(const Json& value) { return Answer::dump(value); }

std::string json_text(const OrderedJson& value) { return Answer::dump(value); }

std::string listen_script(std::string_view event, ListenerId id, const EventTarget& target, uint32_t handler) {
    // The listener id goes in as a JSON string, so 7 becomes "7" with its quotes, while the
    // handler goes in as bare digits.
    return fill_once(scripts::kEventListen, {
                                                {"event", json_text(Json(std::string(event)))},
                                                {"listener_id", json_text(Json(std::to_string(id)))},
                                                {"target", json_text(to_json(target))},
                                                {"handler", std::to_string(handler)},
                                            });
}

std::string delivery_script(std::string_view event, std::string_view payload_json,
                            const std::vector<ListenerId>& ids) {
    // With event a, payload null and ids 3 and 5, fn receives {event: 'a', payload: null} and an
    // array of 3 and 5; `fn &&` makes the script do nothing in a page that lacks the function.
    std::string script = "(function () { const fn = window['";
    script.append(kListenersFunction);
    script += "']; fn && fn({event: '";
    script.append(event);
    script += "', payload: ";
    script.append(payload_json);
    script += "}, ";
    script += json_text(Json(ids));
    script += ") })()";
    return script;
}

}  // namespace orvelin::bridge
