#include "bridge/page_scripts.h"

#include "orvelin_bridge_embedded.h"

namespace orvelin::bridge {

namespace {

void replace_all(std::string& text, std::string_view from, std::string_view to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

}  // namespace

std::string render_template(std::string_view text, const TemplateValues& values) {
    std::string out(text);
    for (const auto& [name, value] : values.values)
        replace_all(out, "__TEMPLATE_" + name + "__", value.dump());
    for (const auto& [name, raw] : values.raws) replace_all(out, "__RAW_" + name + "__", raw);
    return out;
}

std::string render_invoke_script(std::string_view invoke_key, std::string_view os_name) {
    TemplateValues values;
    values.values["invoke_key"] = std::string(invoke_key);
    values.values["os_name"] = std::string(os_name);
    values.values["fetch_channel_data_command"] = std::string(kChannelFetchCommand);
    values.raws["process_ipc_message_fn"] = std::string(scripts::kPayloadEncoder);
    return render_template(scripts::kInvoke, values);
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
    core.raws["freeze_prototype"] = inputs.freeze_prototype ? "Object.freeze(Object.prototype)" : "";
    core.values["pattern"] = nlohmann::json{{"pattern", "brownfield"}};
    core.raws["event_initialization_script"] = std::string(scripts::kEventInit);
    out.push_back(render_template(scripts::kCore, core));

    for (const auto& script : inputs.group_scripts)
        if (!script.empty()) out.push_back(script);
    for (const auto& script : inputs.webview_scripts) out.push_back(script);
    if (inputs.zoom_hotkeys && !inputs.zoom_script.empty()) out.push_back(inputs.zoom_script);
    return out;
}

std::string_view ipc_definition_script() { return scripts::kIpc; }

}  // namespace orvelin::bridge
