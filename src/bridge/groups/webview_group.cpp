#include "bridge/groups/webview_group.h"

#include "bridge/geometry_json.h"
#include "bridge/page_scripts.h"
#include "orvelin_bridge_embedded.h"
#include "shell/platform.h"
#include "shell/registry.h"

namespace orvelin::bridge {

namespace {

// The web view a call is about: the optional `label`, or the calling web view
// when it is absent, null or empty. Calls arrive on the main thread, which
// owns the web views, so the answer is the state at the moment of the call.
Result<shell::NativeWebView*> target_webview(const Call& call) {
    ORVELIN_TRY(auto label, call.args().optional<std::string>("label"));
    std::string_view name = label && !label->empty() ? std::string_view(*label) : call.webview_label;
    auto* record = call.services.registry.webview(name);
    if (!record || !record->native) return make_error("webview not found");
    return record->native;
}

}  // namespace

std::unique_ptr<CommandGroup> make_webview_group() {
    auto group = std::make_unique<CommandGroup>("webview", std::string(scripts::kPrint));

    group->add_sync("get_all_webviews", [](Call& call) -> Result<OrderedJson> {
        OrderedJson references = OrderedJson::array();
        for (const auto* webview : call.services.registry.webviews())
            references.push_back({{"window_label", webview->window_label}, {"label", webview->label}});
        return references;
    });
    group->add_sync("webview_position", [](Call& call) -> Result<OrderedJson> {
        ORVELIN_TRY(auto* webview, target_webview(call));
        return position_json(webview->position());
    });
    group->add_sync("webview_size", [](Call& call) -> Result<OrderedJson> {
        ORVELIN_TRY(auto* webview, target_webview(call));
        return size_json(webview->size());
    });
    return group;
}

std::string zoom_script(std::string_view os_name) {
    TemplateValues values;
    values.values["os_name"] = std::string(os_name);
    return render_template(scripts::kZoom, values);
}

}  // namespace orvelin::bridge
