#include "bridge/groups/image_group.h"

#include <string>
#include <vector>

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

// The bytes as a JSON array of numbers, written directly. An image of a few
// megabytes would otherwise become a JSON value per byte before being
// written out, which costs several times more than writing the text.
std::string byte_array_json(const std::vector<uint8_t>& bytes) {
    std::string text;
    text.reserve(bytes.size() * 4 + 2);
    text.push_back('[');
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i != 0) text.push_back(',');
        unsigned value = bytes[i];
        if (value >= 100) text.push_back(char('0' + value / 100));
        if (value >= 10) text.push_back(char('0' + value / 10 % 10));
        text.push_back(char('0' + value % 10));
    }
    text.push_back(']');
    return text;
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

    group->add("rgba", [](Call& call) {
        auto image = find_image(call);
        if (!image) {
            call.responder.fail(image.error().text);
            return;
        }
        call.responder.respond(Answer::json_text(byte_array_json((*image)->bytes)));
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
