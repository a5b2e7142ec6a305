#include "bridge/groups/resources_group.h"

#include "base/resource_table.h"
#include "shell/registry.h"

namespace orvelin::bridge {

std::unique_ptr<CommandGroup> make_resources_group() {
    auto group = std::make_unique<CommandGroup>("resources");

    // Tries the web view's table, then its window's, then the application's,
    // taking one table's lock at a time; the first table holding the id wins.
    group->add_sync("close", [](Call& call) -> Result<OrderedJson> {
        ORVELIN_TRY(auto rid, call.args().required<ResourceId>("rid"));
        auto& registry = call.services.registry;
        if (auto* webview = registry.webview(call.webview_label))
            if (webview->resources.close(rid)) return OrderedJson(nullptr);
        if (auto* window = registry.window(call.window_label))
            if (window->resources.close(rid)) return OrderedJson(nullptr);
        auto closed = registry.app_resources().close(rid);
        if (!closed) return std::move(closed).error();
        return OrderedJson(nullptr);
    });

    return group;
}

}  // namespace orvelin::bridge
