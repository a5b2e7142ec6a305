#pragma once

// The shapes in which a page describes menus and items: item kinds, item
// references, item payloads, the options of "new", and popup positions.
// Reading checks shapes only; whether a resource id names an item, and
// whether an image has pixels, is decided when the item is made.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/resource_table.h"
#include "bridge/args.h"
#include "bridge/channels/channel.h"
#include "menus/icon_value.h"
#include "shell/geometry.h"
#include "shell/menu_model.h"
#include "shell/predefined_value.h"

namespace orvelin::menus {

// An item that already exists in the caller's resource table: [rid, kind].
struct ItemRef {
    ResourceId rid = 0;
    shell::MenuKind kind = shell::MenuKind::MenuItem;
};

// A predefined value, with the About icon (if any) read as an image value.
struct PredefinedItemValue {
    shell::PredefinedValue value;
    std::optional<ImageValue> about_icon;
};

struct PredefinedPayload {
    PredefinedItemValue item;
    std::optional<std::string> text;
};

struct CheckPayload {
    std::string text;
    bool checked = false;
    std::optional<std::string> id;
    std::optional<bool> enabled;
    std::optional<std::string> accelerator;
    std::optional<bridge::ChannelRef> handler;
};

struct IconPayload {
    std::string text;
    IconValue icon;
    std::optional<std::string> id;
    std::optional<bool> enabled;
    std::optional<std::string> accelerator;
    std::optional<bridge::ChannelRef> handler;
};

struct ItemPayload;

struct SubmenuPayload {
    std::string text;
    std::vector<ItemPayload> items;
    std::optional<std::string> id;
    std::optional<bool> enabled;
    std::optional<IconValue> icon;
};

struct NormalPayload {
    std::string text;
    std::optional<std::string> id;
    std::optional<bool> enabled;
    std::optional<std::string> accelerator;
    std::optional<bridge::ChannelRef> handler;
};

// One item to put into a menu. A value is matched against the shapes in the
// order of the variant and the first that fits is taken: a shape fits when
// its required members are there, and every member it knows that is present
// and not null has the right type. Unknown members are ignored, so an object
// with `text`, `icon` and `items` is an icon item.
struct ItemPayload {
    std::variant<ItemRef, PredefinedPayload, CheckPayload, IconPayload, SubmenuPayload,
                 NormalPayload>
        value;
};

inline constexpr std::string_view kNoPayloadShapeText =
    "data did not match any variant of untagged enum MenuItemPayloadKind";

// The options of "new"; every member may be absent.
struct NewOptions {
    std::optional<std::string> id;
    std::optional<std::string> text;
    std::optional<PredefinedItemValue> item;
    std::optional<IconValue> icon;
    std::optional<std::vector<ItemPayload>> items;
    std::optional<bool> enabled;
    std::optional<bool> checked;
    std::optional<std::string> accelerator;
};

// Where a popup opens: {"Physical": {x, y}} or {"Logical": {x, y}}.
using PopupPosition = std::variant<shell::PhysicalPosition, shell::LogicalPosition>;

}  // namespace orvelin::menus

namespace orvelin::bridge {

// One of "Menu", "MenuItem", "Predefined", "Submenu", "Check", "Icon".
template <>
struct JsonReader<shell::MenuKind> {
    static Result<shell::MenuKind> read(const Json& value);
};

template <>
struct JsonReader<menus::ItemRef> {
    static Result<menus::ItemRef> read(const Json& value);
};

template <>
struct JsonReader<menus::PredefinedItemValue> {
    static Result<menus::PredefinedItemValue> read(const Json& value);
};

template <>
struct JsonReader<menus::ItemPayload> {
    static Result<menus::ItemPayload> read(const Json& value);
};

template <>
struct JsonReader<menus::NewOptions> {
    static Result<menus::NewOptions> read(const Json& value);
};

template <>
struct JsonReader<menus::PopupPosition> {
    static Result<menus::PopupPosition> read(const Json& value);
};

}  // namespace orvelin::bridge
