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

constexpr std::array<shell::MenuKind, 6> kAllKinds = {
    shell::MenuKind::Menu,    shell::MenuKind::MenuItem, shell::MenuKind::Predefined,
    shell::MenuKind::Submenu, shell::MenuKind::Check,    shell::MenuKind::Icon};

// Reads a member that a shape requires; false when the shape does not fit.
template <typename T>
bool fit_required(const Json& object, const char* key, T& out) {
    auto it = object.find(key);
    if (it == object.end()) return false;
    auto read = JsonReader<T>::read(*it);
    if (!read) return false;
    out = std::move(*read);
    return true;
}

// Reads a member that a shape may have: absent or null leaves it empty; a
// value of the wrong type means the shape does not fit.
template <typename T>
bool fit_optional(const Json& object, const char* key, std::optional<T>& out) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return true;
    auto read = JsonReader<T>::read(*it);
    if (!read) return false;
    out = std::move(*read);
    return true;
}

std::optional<PredefinedPayload> fit_predefined(const Json& value) {
    PredefinedPayload payload;
    if (!fit_required(value, "item", payload.item) || !fit_optional(value, "text", payload.text))
        return std::nullopt;
    return payload;
}

std::optional<CheckPayload> fit_check(const Json& value) {
    CheckPayload p;
    if (fit_required(value, "text", p.text) && fit_required(value, "checked", p.checked) &&
        fit_optional(value, "id", p.id) && fit_optional(value, "enabled", p.enabled) &&
        fit_optional(value, "accelerator", p.accelerator) &&
        fit_optional(value, "handler", p.handler))
        return p;
    return std::nullopt;
}

std::optional<IconPayload> fit_icon(const Json& value) {
    IconPayload p;
    if (fit_required(value, "text", p.text) && fit_required(value, "icon", p.icon) &&
        fit_optional(value, "id", p.id) && fit_optional(value, "enabled", p.enabled) &&
        fit_optional(value, "accelerator", p.accelerator) &&
        fit_optional(value, "handler", p.handler))
        return p;
    return std::nullopt;
}

std::optional<SubmenuPayload> fit_submenu(const Json& value) {
    SubmenuPayload p;
    if (fit_required(value, "text", p.text) && fit_required(value, "items", p.items) &&
        fit_optional(value, "id", p.id) && fit_optional(value, "enabled", p.enabled) &&
        fit_optional(value, "icon", p.icon))
        return p;
    return std::nullopt;
}

std::optional<NormalPayload> fit_normal(const Json& value) {
    NormalPayload p;
    if (fit_required(value, "text", p.text) && fit_optional(value, "id", p.id) &&
        fit_optional(value, "enabled", p.enabled) &&
        fit_optional(value, "accelerator", p.accelerator) &&
        fit_optional(value, "handler", p.handler))
        return p;
    return std::nullopt;
}

// A member of the options of "new", read strictly: a wrong type fails with its reason.
template <typename T>
Result<void> read_option(const Json& object, const char* key, std::optional<T>& out) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return {};
    auto read = JsonReader<T>::read(*it);
    if (!read) return read.error();
    out = std::move(*read);
    return {};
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
    if (item.value.about && item.value.about->icon) {
        ORVELIN_TRY(item.about_icon, JsonReader<menus::ImageValue>::read(*item.value.about->icon));
    }
    return item;
}

Result<ItemPayload> JsonReader<ItemPayload>::read(const Json& value) {
    if (value.is_array()) {
        if (auto ref = JsonReader<ItemRef>::read(value)) return ItemPayload{*ref};
    } else if (value.is_object()) {
        if (auto p = fit_predefined(value)) return ItemPayload{std::move(*p)};
        if (auto p = fit_check(value)) return ItemPayload{std::move(*p)};
        if (auto p = fit_icon(value)) return ItemPayload{std::move(*p)};
        if (auto p = fit_submenu(value)) return ItemPayload{std::move(*p)};
        if (auto p = fit_normal(value)) return ItemPayload{std::move(*p)};
    }
    return make_error(std::string(menus::kNoPayloadShapeText));
}

Result<menus::NewOptions> JsonReader<menus::NewOptions>::read(const Json& value) {
    menus::NewOptions options;
    if (value.is_null()) return options;
    if (!value.is_object())
        return make_error("invalid type: " + describe_json(value) + ", expected struct NewOptions");
    if (auto r = read_option(value, "id", options.id); !r) return r.error();
    if (auto r = read_option(value, "text", options.text); !r) return r.error();
    if (auto r = read_option(value, "item", options.item); !r) return r.error();
    if (auto r = read_option(value, "icon", options.icon); !r) return r.error();
    if (auto r = read_option(value, "items", options.items); !r) return r.error();
    if (auto r = read_option(value, "enabled", options.enabled); !r) return r.error();
    if (auto r = read_option(value, "checked", options.checked); !r) return r.error();
    if (auto r = read_option(value, "accelerator", options.accelerator); !r) return r.error();
    return options;
}

Result<menus::PopupPosition> JsonReader<menus::PopupPosition>::read(const Json& value) {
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
    for (const char* key : {"x", "y"})
        if (!body.contains(key)) return make_error(std::string("missing field `") + key + "`");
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
