/*
 * Reads JSON icon and image values into variants, and turns those variants into what a menu can
 * show. Reading goes by the JSON type and the members present and looks up no resource; conversion
 * has the resource table and is where a path, encoded bytes or an unknown id fails. The icon
 * functions build on the image ones in both steps, so a change to the image forms reaches icons
 * too.
 */
#include "menus/icon_value.h"

#include "bridge/groups/image_group.h"

namespace orvelin::menus {

namespace {

std::optional<std::vector<uint8_t>> read_bytes(const bridge::Json& value) {
    auto bytes = bridge::JsonReader<std::vector<uint8_t>>::read(value);
    if (!bytes) return std::nullopt;
    return std::move(*bytes);
}

std::optional<RgbaImageValue> read_rgba(const bridge::Json& value) {
    if (!value.is_object()) return std::nullopt;
    auto rgba = value.find("rgba");
    auto width = value.find("width");
    auto height = value.find("height");
    // The byte count is not compared with the dimensions here: 15 bytes for a 2 by 2 image still
    // read, and the size check is left to RgbaImage::create.
    if (rgba == value.end() || width == value.end() || height == value.end()) return std::nullopt;
    auto bytes = read_bytes(*rgba);
    auto w = bridge::JsonReader<uint32_t>::read(*width);
    auto h = bridge::JsonReader<uint32_t>::read(*height);
    if (!bytes || !w || !h) return std::nullopt;
    return RgbaImageValue{std::move(*bytes), *w, *h};
}

}  // namespace

Result<shell::RgbaImage> to_rgba_image(const ImageValue& image, const ResourceTable& images) {
    return std::visit(
        [&](const auto& form) -> Result<shell::RgbaImage> {
            using T = std::decay_t<decltype(form)>;
            if constexpr (std::is_same_v<T, ImagePath>) {
                return make_error("expected RGBA image data, found a file path");
            } else if constexpr (std::is_same_v<T, EncodedImage>) {
                return make_error("expected RGBA image data, found raw bytes");
            } else if constexpr (std::is_same_v<T, ImageResourceId>) {
                ORVELIN_TRY(auto resource, images.get_as<bridge::ImageResource>(form.rid));
                return shell::RgbaImage::create(resource->bytes, resource->width, resource->height);
            } else {
                return shell::RgbaImage::create(form.rgba, form.width, form.height);
            }
        },
        image.value);
}

Result<shell::MenuIcon> to_menu_icon(const IconValue& icon, const ResourceTable& images) {
    if (const auto* native = std::get_if<shell::NativeIcon>(&icon.value)) return shell::MenuIcon(*native);
    // The variant has two alternatives and the native one has returned above, so an ImageValue is
    // held here.
    ORVELIN_TRY(auto pixels, to_rgba_image(std::get<ImageValue>(icon.value), images));
    return shell::MenuIcon(std::move(pixels));
}

}  // namespace orvelin::menus

namespace orvelin::bridge {

Result<menus::ImageValue> JsonReader<menus::ImageValue>::read(const Json& value) {
    using namespace menus;
    if (value.is_string()) return ImageValue{ImagePath{value.get<std::string>()}};
    if (value.is_array()) {
        // An array that does not read as bytes is tried as no other form and ends at the error
        // below.
        if (auto bytes = read_bytes(value)) return ImageValue{EncodedImage{std::move(*bytes)}};
    } else if (value.is_number_integer()) {
        if (auto rid = JsonReader<ResourceId>::read(value))
            return ImageValue{ImageResourceId{*rid}};
    } else if (auto rgba = read_rgba(value)) {
        return ImageValue{std::move(*rgba)};
    }
    return make_error(std::string(kNotAnImageText));
}

Result<menus::IconValue> JsonReader<menus::IconValue>::read(const Json& value) {
    using namespace menus;
    // Native names win over paths: "Add" gives a native icon, while a string that names none falls
    // through and is read as a file path.
    if (value.is_string()) {
        if (auto native = shell::native_icon_from_name(value.get_ref<const std::string&>()))
            return IconValue{*native};
    }
    auto image = JsonReader<ImageValue>::read(value);
    if (!image) return make_error(std::string(kNotAnIconText));
    return IconValue{std::move(*image)};
}

}  // namespace orvelin::bridge
