#include "bridge/groups/image_group.h"

#include "shell/registry.h"

namespace orvelin::bridge {

namespace {

// The same text a call gets when its web view is gone before it is handled.
constexpr const char* kNoWebView = "failed to acquire webview reference";

Result<ResourceTable*> webview_resources(Call& call) {
    auto* webview = call.services.registry.webview(call.webview_label);
    if (!webview) return make_error(kNoWebView);
    return &webview->resources;
}

Result<std::shared_ptr<ImageResource>> find_image(Call& call) {
    ORVELIN_TRY(auto rid, call.args().required<ResourceId>("rid"));
    ORVELIN_TRY(auto* table, webview_resources(call));
    return table->get_as<ImageResource>(rid);
}

}  // namespace

std::unique_ptr<CommandGroup> make_image_group() {
    auto group = std::make_unique<CommandGroup>("image");

    group->add_sync("new", [](Call& call) -> Result<Json> {
        auto args = call.args();
        ORVELIN_TRY(auto rgba, args.required<std::vector<uint8_t>>("rgba"));
        ORVELIN_TRY(auto width, args.required<uint32_t>("width"));
        ORVELIN_TRY(auto height, args.required<uint32_t>("height"));
        ORVELIN_TRY(auto* table, webview_resources(call));
        auto image = std::make_shared<ImageResource>(std::move(rgba), width, height);
        ORVELIN_TRY(auto rid, table->add(std::move(image)));
        return Json(rid);
    });

    group->add_sync("rgba", [](Call& call) -> Result<Json> {
        ORVELIN_TRY(auto image, find_image(call));
        return Json(image->bytes);
    });

    group->add_sync("size", [](Call& call) -> Result<Json> {
        ORVELIN_TRY(auto image, find_image(call));
        return Json{{"width", image->width}, {"height", image->height}};
    });

    // This program carries no image decoder, so these never read their payload.
    group->add_sync("from_bytes", [](Call&) -> Result<Json> {
        return make_error(
            "from_bytes is only supported if the `image-ico` or `image-png` build features are "
            "enabled");
    });
    group->add_sync("from_path", [](Call&) -> Result<Json> {
        return make_error(
            "from_path is only supported if the `image-ico` or `image-png` build features are "
            "enabled");
    });

    return group;
}

}  // namespace orvelin::bridge
