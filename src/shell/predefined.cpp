#include "shell/predefined.h"

#include <array>

namespace orvelin::shell {

namespace {

struct PredefinedEntry {
    PredefinedKind kind;
    std::string_view name;
    std::string_view label;  // followed by the application's name when with_app_name
    bool with_app_name;
    std::optional<Accelerator> accelerator;
};

constexpr Accelerator cmd(Key key) { return {Modifiers{.command = true}, key}; }

// In enum order; the static_assert below keeps the two in step.
constexpr std::array<PredefinedEntry, kPredefinedKindCount> kEntries = {{
    {PredefinedKind::Separator, "Separator", "", false, std::nullopt},
    {PredefinedKind::Copy, "Copy", "&Copy", false, cmd(Key::C)},
    {PredefinedKind::Cut, "Cut", "Cu&t", false, cmd(Key::X)},
    {PredefinedKind::Paste, "Paste", "&Paste", false, cmd(Key::V)},
    {PredefinedKind::SelectAll, "SelectAll", "Select &All", false, cmd(Key::A)},
    {PredefinedKind::Undo, "Undo", "Undo", false, cmd(Key::Z)},
    {PredefinedKind::Redo, "Redo", "Redo", false,
     Accelerator{Modifiers{.command = true, .shift = true}, Key::Z}},
    {PredefinedKind::Minimize, "Minimize", "&Minimize", false, cmd(Key::M)},
    {PredefinedKind::Maximize, "Maximize", "Zoom", false, std::nullopt},
    {PredefinedKind::Fullscreen, "Fullscreen", "Toggle Full Screen", false,
     Accelerator{Modifiers{.control = true, .command = true}, Key::F}},
    {PredefinedKind::Hide, "Hide", "Hide ", true, cmd(Key::H)},
    {PredefinedKind::HideOthers, "HideOthers", "Hide Others", false,
     Accelerator{Modifiers{.alt = true, .command = true}, Key::H}},
    {PredefinedKind::ShowAll, "ShowAll", "Show All", false, std::nullopt},
    {PredefinedKind::CloseWindow, "CloseWindow", "C&lose Window", false, cmd(Key::W)},
    {PredefinedKind::Quit, "Quit", "Quit ", true, cmd(Key::Q)},
    {PredefinedKind::About, "About", "About ", true, std::nullopt},
    {PredefinedKind::Services, "Services", "Services", false, std::nullopt},
    {PredefinedKind::BringAllToFront, "BringAllToFront", "Bring All to Front", false, std::nullopt},
}};

constexpr bool in_enum_order() {
    for (size_t i = 0; i < kEntries.size(); ++i)
        if (static_cast<size_t>(kEntries[i].kind) != i) return false;
    return true;
}
static_assert(in_enum_order(), "the predefined table follows the enum order");

const PredefinedEntry& entry(PredefinedKind kind) { return kEntries[static_cast<size_t>(kind)]; }

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

std::string trimmed(std::string text) {
    size_t begin = 0;
    while (begin < text.size() && is_space(text[begin])) ++begin;
    size_t end = text.size();
    while (end > begin && is_space(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

Result<std::optional<std::string>> optional_text(const nlohmann::json& object,
                                                 std::string_view key) {
    auto it = object.find(std::string(key));
    if (it == object.end() || it->is_null()) return std::optional<std::string>{};
    if (!it->is_string())
        return make_error("invalid type: " + std::string(it->type_name()) +
                          ", expected a string for `" + std::string(key) + "`");
    return std::optional<std::string>{it->get<std::string>()};
}

Result<std::optional<std::vector<std::string>>> optional_texts(const nlohmann::json& object,
                                                               std::string_view key) {
    auto it = object.find(std::string(key));
    if (it == object.end() || it->is_null()) return std::optional<std::vector<std::string>>{};
    if (!it->is_array())
        return make_error("invalid type: " + std::string(it->type_name()) +
                          ", expected a list of strings for `" + std::string(key) + "`");
    std::vector<std::string> texts;
    texts.reserve(it->size());
    for (const auto& element : *it) {
        if (!element.is_string())
            return make_error("invalid type: " + std::string(element.type_name()) +
                              ", expected a string in `" + std::string(key) + "`");
        texts.push_back(element.get<std::string>());
    }
    return std::optional<std::vector<std::string>>{std::move(texts)};
}

}  // namespace

std::string_view predefined_kind_name(PredefinedKind kind) { return entry(kind).name; }

std::optional<PredefinedKind> predefined_kind_from_name(std::string_view name) {
    for (const auto& e : kEntries)
        if (e.name == name) return e.kind;
    return std::nullopt;
}

std::string predefined_default_label(PredefinedKind kind, std::string_view app_name) {
    const auto& e = entry(kind);
    if (!e.with_app_name) return std::string(e.label);
    return trimmed(std::string(e.label) + std::string(app_name));
}

std::optional<Accelerator> predefined_accelerator(PredefinedKind kind) {
    return entry(kind).accelerator;
}

std::optional<Accelerator> predefined_accelerator(PredefinedKind kind, MenuPlatform platform) {
    auto accelerator = entry(kind).accelerator;
    if (!accelerator) return std::nullopt;
    // Cmd+Ctrl+F is the macOS full-screen chord; desktops on Linux use F11.
    if (platform == MenuPlatform::Linux && kind == PredefinedKind::Fullscreen)
        return Accelerator{Modifiers{}, Key::F11};
    return platform_accelerator(*accelerator, platform);
}

bool predefined_shown_on(PredefinedKind kind, MenuPlatform platform) {
    if (platform == MenuPlatform::MacOS) return true;
    switch (kind) {
        case PredefinedKind::HideOthers:
        case PredefinedKind::ShowAll:
        case PredefinedKind::Services:
        case PredefinedKind::BringAllToFront:
            return false;
        default:
            return true;
    }
}

Result<AboutMetadataInput> read_about_metadata(const nlohmann::json& value) {
    if (!value.is_object())
        return make_error("invalid type: " + std::string(value.type_name()) +
                          ", expected an About metadata object");
    AboutMetadataInput input;
    AboutMetadata& m = input.metadata;
    ORVELIN_TRY(m.name, optional_text(value, "name"));
    ORVELIN_TRY(m.version, optional_text(value, "version"));
    ORVELIN_TRY(m.short_version, optional_text(value, "shortVersion"));
    ORVELIN_TRY(m.authors, optional_texts(value, "authors"));
    ORVELIN_TRY(m.comments, optional_text(value, "comments"));
    ORVELIN_TRY(m.copyright, optional_text(value, "copyright"));
    ORVELIN_TRY(m.license, optional_text(value, "license"));
    ORVELIN_TRY(m.website, optional_text(value, "website"));
    ORVELIN_TRY(m.website_label, optional_text(value, "websiteLabel"));
    ORVELIN_TRY(m.credits, optional_text(value, "credits"));
    if (auto it = value.find("icon"); it != value.end() && !it->is_null()) input.icon = *it;
    return input;
}

Result<PredefinedValue> read_predefined_value(const nlohmann::json& value) {
    if (value.is_string()) {
        const auto& name = value.get_ref<const std::string&>();
        auto kind = predefined_kind_from_name(name);
        if (!kind)
            return make_error("unknown predefined item " +
                              nlohmann::json(name).dump(-1, ' ', false,
                                                        nlohmann::json::error_handler_t::replace));
        if (*kind == PredefinedKind::About)
            return make_error(
                "the predefined item `About` is written {\"About\": null} or {\"About\": "
                "metadata}");
        return PredefinedValue{*kind, std::nullopt};
    }
    if (value.is_object() && value.size() == 1 && value.contains("About")) {
        const auto& metadata = value.at("About");
        if (metadata.is_null()) return PredefinedValue{PredefinedKind::About, std::nullopt};
        ORVELIN_TRY(auto about, read_about_metadata(metadata));
        return PredefinedValue{PredefinedKind::About, std::move(about)};
    }
    return make_error("invalid type: " + std::string(value.type_name()) +
                      ", expected a predefined item name or {\"About\": metadata}");
}

}  // namespace orvelin::shell
