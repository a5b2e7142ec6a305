/*
 * Reads the JSON that describes menus into typed payloads. Object shapes and the options of "new"
 * go through read_member, where the declared type of a field decides whether its member may be
 * absent. Item payloads are tried shape by shape and the reasons of failed shapes are dropped,
 * while the options report the reason of the first member that fails. The `items` of a submenu
 * lead back to the item payload reader, so a nested tree is read by one call.
 */
#include "menus/item_payload.h"

#include <array>

namespace orvelin::bridge {

namespace {

using menus::CheckPayload;
using menus::IconPayload;
using menus::ItemPayload;
using menus::ItemRef;
using menus::NormalPayload;
using menus::PredefinedItemValue;
using menus::PredefinedPayload;
using menus::SubmenuPayload;

// Sets the order of the names in the "unknown variant" text. Recognising a name is left to
// menu_kind_from_name, so a new kind has to be added here as well to be listed.
constexpr std::array<shell::MenuKind, 6> kAllKinds = {
    shell::MenuKind::Menu,    shell::MenuKind::MenuItem, shell::MenuKind::Predefined,
    shell::MenuKind::Submenu, shell::MenuKind::Check,    shell::MenuKind::Icon};

// A member of a shape or of the options of "new": std::optional<T> for one
// that may be absent or null, T for one that must be there.
template <typename T>
struct MemberOf {
    using Type = T;
    static constexpr bool kOptional = false;
};

// Chosen for std::optional fields. Type drops the wrapper, so a std::optional<bool> field is read
// with the reader for bool.
template <typename T>
struct MemberOf<std::optional<T>> {
    using Type = T;
    static constexpr bool kOptional = true;
};

// Reads the member `key` of `object` into `out` with its type's reader. An
// optional member that is absent or null leaves `out` empty; a required one
// must be there. A member of the wrong type fails with the reader's reason.
template <typename Out>
Result<void> read_member(const Json& object, const char* key, Out& out) {
    using Member = MemberOf<Out>;
    auto it = object.find(key);
    // Null counts as absent for optional members alone. For a required one it goes on to the
    // type's reader, which decides about it.
    if (it == object.end() || (Member::kOptional && it->is_null())) {
        if (Member::kOptional) return {};
        return make_error(std::string("missing field `") + key + "`");
    }
    ORVELIN_TRY(out, JsonReader<typename Member::Type>::read(*it));
    return {};
}

// Each shape reads its members in order and stops at the first that does not
// fit; the next shape is then tried. Normal, check and icon items share the
// members read here.
template <typename Payload>
bool read_action_members(const Json& object, Payload& p) {
    // A Result counts as true on success, so the chain gives a bool and loses the reasons; fit
    // needs no more than that.
    return read_member(object, "id", p.id) && read_member(object, "enabled", p.enabled) &&
           read_member(object, "accelerator", p.accelerator) &&
           read_member(object, "handler", p.handler);
}

bool read_shape(const Json& object, PredefinedPayload& p) {
    return read_member(object, "item", p.item) && read_member(object, "text", p.text);
}

// `checked` is a plain bool and therefore required, despite its default in the struct: {"text":
// "Wrap"} is no check item, but {"text": "Wrap", "checked": false} is.
bool read_shape(const Json& object, CheckPayload& p) {
    return read_member(object, "text", p.text) && read_member(object, "checked", p.checked) &&
           read_action_members(object, p);
}

bool read_shape(const Json& object, IconPayload& p) {
    return read_member(object, "text", p.text) && read_member(object, "icon", p.icon) &&
           read_action_members(object, p);
}

// This shape does not know `accelerator` and `handler`, so next to `items` they are ignored,
// whatever their type.
bool read_shape(const Json& object, SubmenuPayload& p) {
    return read_member(object, "text", p.text) && read_member(object, "items", p.items) &&
           read_member(object, "id", p.id) && read_member(object, "enabled", p.enabled) &&
           read_member(object, "icon", p.icon);
}

bool read_shape(const Json& object, NormalPayload& p) {
    return read_member(object, "text", p.text) && read_action_members(object, p);
}

// The payload when `value` has the shape; nullopt lets the next shape be tried.
template <typename Payload>
std::optional<Payload> fit(const Json& value) {
    // A fresh payload for each attempt keeps members read by a shape that failed halfway out of
    // the next one.
    Payload payload;
    if (!read_shape(value, payload)) return std::nullopt;
    return payload;
}

}  // namespace

Result<shell::MenuKind> JsonReader<shell::MenuKind>::read(const Json& value) {
    if (!value.is_string())
        return make_error("invalid type: " + describe_json(value) +
                          ", expected variant identifier");
    const auto& name = value.get_ref<const std::string&>();
    if (auto kind = shell::menu_kind_from_name(name)) return *kind;
    std::string reason = "unknown variant `" + name + "`, expected one of ";
    for (size_t i = 0; i < kAllKinds.size(); ++i) {
        if (i) reason += ", ";
        reason += "`" + std::string(shell::menu_kind_name(kAllKinds[i])) + "`";
    }
    return make_error(std::move(reason));
}

Result<ItemRef> JsonReader<ItemRef>::read(const Json& value) {
    if (!value.is_array())
        return make_error("invalid type: " + describe_json(value) + ", expected a tuple of size 2");
    // Checked before the indexing below, which relies on both elements being there. [7, "Check",
    // 1] fails with "invalid length 3, expected a tuple of size 2".
    if (value.size() != 2)
        return make_error("invalid length " + std::to_string(value.size()) +
                          ", expected a tuple of size 2");
    ORVELIN_TRY(auto rid, JsonReader<ResourceId>::read(value[0]));
    ORVELIN_TRY(auto kind, JsonReader<shell::MenuKind>::read(value[1]));
    return ItemRef{rid, kind};
}

Result<PredefinedItemValue> JsonReader<PredefinedItemValue>::read(const Json& value) {
    ORVELIN_TRY(auto predefined, shell::read_predefined_value(value));
    PredefinedItemValue item{std::move(predefined), std::nullopt};
    // The About icon is still JSON at this point. Reading it here makes an icon of no known form
    // fail the whole value, while the conversion to pixels waits for make_predefined.
    if (item.value.about && item.value.about->icon) {
        ORVELIN_TRY(item.about_icon, JsonReader<menus::ImageValue>::read(*item.value.about->icon));
    }
    return item;
}

Result<ItemPayload> JsonReader<ItemPayload>::read(const Json& value) {
    if (value.is_array()) {
        // An array can be nothing but a reference. If it does not read as one, the general text
        // below replaces the more exact tuple error.
        if (auto ref = JsonReader<ItemRef>::read(value)) return ItemPayload{*ref};
    } else if (value.is_object()) {
        if (auto p = fit<PredefinedPayload>(value)) return ItemPayload{std::move(*p)};
        // The order settles objects that fit several shapes: {"text": "Wrap", "checked": true,
        // "icon": "Add"} becomes a check item, and its icon is ignored.
        if (auto p = fit<CheckPayload>(value)) return ItemPayload{std::move(*p)};
        if (auto p = fit<IconPayload>(value)) return ItemPayload{std::move(*p)};
        if (auto p = fit<SubmenuPayload>(value)) return ItemPayload{std::move(*p)};
        // Must stay last: it requires just `text`, which the check, icon and submenu shapes
        // require too, so it would take their objects if tried earlier. An object that misses
        // those shapes through a wrong type can still fit here: {"text": "File", "items": 5} reads
        // as a normal item.
        if (auto p = fit<NormalPayload>(value)) return ItemPayload{std::move(*p)};
    }
    return make_error(std::string(menus::kNoPayloadShapeText));
}

Result<menus::NewOptions> JsonReader<menus::NewOptions>::read(const Json& value) {
    menus::NewOptions options;
    // Null stands for options that are all absent, so "new" can go without them.
    if (value.is_null()) return options;
    if (!value.is_object())
        return make_error("invalid type: " + describe_json(value) + ", expected struct NewOptions");
    // Unlike the payload shapes, a member that does not fit is an error with its own reason. If
    // several are wrong, the first in this order is the one reported.
    if (auto r = read_member(value, "id", options.id); !r) return r.error();
    if (auto r = read_member(value, "text", options.text); !r) return r.error();
    if (auto r = read_member(value, "item", options.item); !r) return r.error();
    if (auto r = read_member(value, "icon", options.icon); !r) return r.error();
    if (auto r = read_member(value, "items", options.items); !r) return r.error();
    if (auto r = read_member(value, "enabled", options.enabled); !r) return r.error();
    if (auto r = read_member(value, "checked", options.checked); !r) return r.error();
    if (auto r = read_member(value, "accelerator", options.accelerator); !r) return r.error();
    return options;
}

Result<menus::PopupPosition> JsonReader<menus::PopupPosition>::read(const Json& value) {
    // The single member is the tag, so {} and an object with both tags are refused here. The check
    // also makes sure that begin() below has a member to point to.
    if (!value.is_object() || value.size() != 1)
        return make_error("invalid type: " + describe_json(value) + ", expected enum Position");
    auto member = value.begin();
    const std::string& tag = member.key();
    const Json& body = member.value();
    if (tag != "Physical" && tag != "Logical")
        return make_error("unknown variant `" + tag + "`, expected `Physical` or `Logical`");
    if (!body.is_object())
        return make_error("invalid type: " + describe_json(body) + ", expected struct " + tag +
                          "Position");
    // Both members are checked before either is read, so the at() calls below find them. An empty
    // body reports `x` first.
    for (const char* key : {"x", "y"})
        if (!body.contains(key)) return make_error(std::string("missing field `") + key + "`");
    // Physical coordinates are read as 32-bit integers, logical ones as doubles, which can hold a
    // value such as 10.5.
    if (tag == "Physical") {
        ORVELIN_TRY(auto x, JsonReader<int32_t>::read(body.at("x")));
        ORVELIN_TRY(auto y, JsonReader<int32_t>::read(body.at("y")));
        return menus::PopupPosition(shell::PhysicalPosition{x, y});
    }
    ORVELIN_TRY(auto x, JsonReader<double>::read(body.at("x")));
    ORVELIN_TRY(auto y, JsonReader<double>::read(body.at("y")));
    return menus::PopupPosition(shell::LogicalPosition{x, y});
}

}  // namespace orvelin::bridge
