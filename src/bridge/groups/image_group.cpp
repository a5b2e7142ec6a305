#include "bridge/groups/image_group.h"

#include <algorithm>
#include <array>
#include <cstring>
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
    // Each byte's digits and a comma, from a table, written straight into a
    // buffer sized for the longest text: a megabyte of pixels is millions of
    // characters, and this runs while the page waits.
    struct Digits {
        char text[4];
        uint8_t length;
    };
    static const auto table = [] {
        std::array<Digits, 256> table{};
        for (unsigned value = 0; value < 256; ++value) {
            std::string digits = std::to_string(value) + ",";
            std::copy(digits.begin(), digits.end(), table[value].text);
            table[value].length = static_cast<uint8_t>(digits.size());
        }
        return table;
    }();
    std::string text(bytes.size() * 4 + 2, '\0');
    char* out = text.data();
    *out++ = '[';
    for (uint8_t value : bytes) {
        const Digits& digits = table[value];
        std::memcpy(out, digits.text, 4);
        out += digits.length;
    }
    if (!bytes.empty()) --out;  // the last comma
    *out++ = ']';
    text.resize(static_cast<size_t>(out - text.data()));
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

    group->add_sync("new", [](Call& call) -> Result<OrderedJson> {
        auto args = call.args();
        ORVELIN_TRY(auto rgba, args.required<std::vector<uint8_t>>("rgba"));
        ORVELIN_TRY(auto width, args.required<uint32_t>("width"));
        ORVELIN_TRY(auto height, args.required<uint32_t>("height"));
        ORVELIN_TRY(auto* table, webview_resources(call));
        auto image = std::make_shared<ImageResource>(std::move(rgba), width, height);
        ORVELIN_TRY(auto rid, table->add(std::move(image)));
        return OrderedJson(rid);
    });

    group->add("rgba", [](Call& call) {
        auto image = find_image(call);
        if (!image) {
            call.responder.fail(image.error().text);
            return;
        }
        call.responder.respond(Answer::json_text(byte_array_json((*image)->bytes)));
    });

    group->add_sync("size", [](Call& call) -> Result<OrderedJson> {
        ORVELIN_TRY(auto image, find_image(call));
        return OrderedJson{{"width", image->width}, {"height", image->height}};
    });

    // This program carries no image decoder, so these never read their payload.
    group->add_sync("from_bytes", [](Call&) -> Result<OrderedJson> {
        return make_error(
            "from_bytes is only supported if the `image-ico` or `image-png` build features are "
            "enabled");
    });
    group->add_sync("from_path", [](Call&) -> Result<OrderedJson> {
        return make_error(
            "from_path is only supported if the `image-ico` or `image-png` build features are "
            "enabled");
    });

    return group;
}

}  // namespace orvelin::bridge
