#pragma once

// Icon and image values as pages write them, and their conversion into the
// pixels a menu shows.
//
//   image value: a string (a file path), an array of bytes (an encoded
//                image), an integer (the resource id of an image made by the
//                image group), or {"rgba": [...], "width": w, "height": h}
//   icon value:  a native icon name ("Add", "TrashFull", ...) or an image value
//
// Only the last two image forms carry pixels. The others are read, so that a
// payload using them still has its shape, and fail when converted.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/resource_table.h"
#include "base/result.h"
#include "bridge/args.h"
#include "shell/native_icons.h"
#include "shell/menu_image.h"
#include "shell/menu_model.h"

namespace orvelin::menus {

struct ImagePath {
    std::string path;
};
struct EncodedImage {
    std::vector<uint8_t> bytes;
};
struct ImageResourceId {
    ResourceId rid = 0;
};
struct RgbaImageValue {
    std::vector<uint8_t> rgba;
    uint32_t width = 0;
    uint32_t height = 0;
};

struct ImageValue {
    std::variant<ImagePath, EncodedImage, ImageResourceId, RgbaImageValue> value;
};

struct IconValue {
    std::variant<shell::NativeIcon, ImageValue> value;
};

// The reader's reasons when a value has none of the forms.
inline constexpr std::string_view kNotAnImageText =
    "data did not match any variant of untagged enum Image";
inline constexpr std::string_view kNotAnIconText =
    "data did not match any variant of untagged enum Icon";

// The pixels of an image value. A path fails with "expected RGBA image data,
// found a file path", encoded bytes with "... found raw bytes", a resource id
// that names no image in `images` with the invalid-id text, and pixels whose
// count does not match the dimensions with the image's size-check texts.
Result<shell::RgbaImage> to_rgba_image(const ImageValue& image, const ResourceTable& images);

// A native icon as it is; an image value as its pixels (see to_rgba_image).
Result<shell::MenuIcon> to_menu_icon(const IconValue& icon, const ResourceTable& images);

}  // namespace orvelin::menus

namespace orvelin::bridge {

template <>
struct JsonReader<menus::ImageValue> {
    static Result<menus::ImageValue> read(const Json& value);
};

template <>
struct JsonReader<menus::IconValue> {
    static Result<menus::IconValue> read(const Json& value);
};

}  // namespace orvelin::bridge
