/*
 * Fills the placeholders in the embedded script texts and puts a page's scripts in running order.
 * The invoke script arrives in page_scripts already rendered, while the metadata and core scripts
 * are rendered there for each call. The bridge world script is rendered separately and is not part
 * of that list.
 */
#include "bridge/page_scripts.h"

#include "orvelin_bridge_embedded.h"
#include "shell/call_message.h"

namespace orvelin::bridge {

std::string render_template(std::string_view text, const TemplateValues& values) {
    // One pass over the template, so a filled-in value is never scanned for
    // placeholders again.
    static constexpr std::string_view kValue = "__TEMPLATE_", kRaw = "__RAW_";
    std::string out;
    out.reserve(text.size());
    size_t at = 0;
    while (at < text.size()) {
        // For __TEMPLATE_os_name__ the prefix is 11 long and the closing "__" is found at 18, so
        // scanning resumes 20 characters after `next`. A name therefore cannot contain a double
        // underscore.
        size_t next = text.find("__", at);
        if (next == std::string_view::npos) break;
        out.append(text.substr(at, next - at));
        std::string_view rest = text.substr(next);
        bool is_value = rest.starts_with(kValue);
        bool is_raw = !is_value && rest.starts_with(kRaw);
        size_t prefix = is_value ? kValue.size() : is_raw ? kRaw.size() : 0;
        size_t end = prefix ? rest.find("__", prefix) : std::string_view::npos;
        if (end != std::string_view::npos) {
            std::string_view name = rest.substr(prefix, end - prefix);
            if (is_value) {
                if (auto it = values.values.find(name); it != values.values.end()) {
                    // dump() writes the quotes of a string itself, and throws if the string is not
                    // valid UTF-8.
                    out += it->second.dump();
                    at = next + end + 2;
                    continue;
                }
            } else if (auto it = values.raws.find(name); it != values.raws.end()) {
                out += it->second;
                at = next + end + 2;
                continue;
            }
        }
        // Not a placeholder, unclosed or of unknown name: only the two underscores are copied, and
        // the rest follows as ordinary text. This keeps names such as __BRIDGE_INTERNALS__ intact.
        out.append("__");
        at = next + 2;
    }
    if (at < text.size()) out.append(text.substr(at));
    return out;
}

std::string render_invoke_script(std::string_view os_name, bool answers_call_messages) {
    TemplateValues values;
    values.values["answers_call_messages"] = answers_call_messages;
    // Made a string because a bare char would be stored as a number. read_head expects this same
    // mark as a message's first character.
    values.values["call_message_mark"] = std::string(1, shell::kCallMessageMark);
    values.values["os_name"] = std::string(os_name);
    values.values["fetch_channel_data_command"] = std::string(kChannelFetchCommand);
    values.raws["process_ipc_message_fn"] = std::string(scripts::kPayloadEncoder);
    return render_template(scripts::kInvoke, values);
}

std::string render_bridge_world_script(std::string_view invoke_key) {
    TemplateValues values;
    values.values["call_message_mark"] = std::string(1, shell::kCallMessageMark);
    values.values["invoke_key"] = std::string(invoke_key);
    return render_template(scripts::kBridgeWorld, values);
}

std::vector<std::string> page_scripts(const PageScriptInputs& inputs) {
    std::vector<std::string> out;
    out.emplace_back(scripts::kInit);
    out.push_back(inputs.invoke_script);

    TemplateValues metadata;
    metadata.values["window_label"] = inputs.window_label;
    metadata.values["webview_label"] = inputs.webview_label;
    out.push_back(render_template(scripts::kMetadata, metadata));

    TemplateValues core;
    // Set in both cases, since a name without an entry would leave its placeholder standing in the
    // script.
    core.raws["freeze_prototype"] = inputs.freeze_prototype ? "Object.freeze(Object.prototype)" : "";
    core.values["pattern"] = nlohmann::json{{"pattern", "brownfield"}};
    // Goes in verbatim and is not scanned again, so placeholders inside it would stay unfilled.
    core.raws["event_initialization_script"] = std::string(scripts::kEventInit);
    out.push_back(render_template(scripts::kCore, core));

    for (const auto& script : inputs.group_scripts)
        if (!script.empty()) out.push_back(script);
    for (const auto& script : inputs.webview_scripts) out.push_back(script);
    if (inputs.zoom_hotkeys && !inputs.zoom_script.empty()) out.push_back(inputs.zoom_script);
    return out;
}

}  // namespace orvelin::bridge
