/*
 * Keeps what is fixed about each predefined menu item in one constant table and answers lookups
 * from it. Lookups by kind index the table directly through entry(), so its rows must stand in
 * enum order, which is checked at compile time; the lookup by page name scans the rows instead.
 * Labels and key equivalents start from the row and are then adapted to the application's name or
 * the desktop. Nothing here changes after compilation, so the functions share no mutable state and
 * can be called in any order.
 */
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

// A kind counted in kPredefinedKindCount but given no row is caught too: the array's last element
// is then value-initialised, its kind reads as Separator (0), and 0 does not match that index.
constexpr bool in_enum_order() {
    for (size_t i = 0; i < kEntries.size(); ++i)
        if (static_cast<size_t>(kEntries[i].kind) != i) return false;
    return true;
}
static_assert(in_enum_order(), "the predefined table follows the enum order");

// There is no range check: the kind must be one of the enumerators, not a number cast from
// outside.
const PredefinedEntry& entry(PredefinedKind kind) { return kEntries[static_cast<size_t>(kind)]; }

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// For text that is all white space, begin reaches text.size() and end stops there too, so the
// result is empty.
std::string trimmed(std::string text) {
    size_t begin = 0;
    while (begin < text.size() && is_space(text[begin])) ++begin;
    size_t end = text.size();
    while (end > begin && is_space(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

}  // namespace

std::string_view predefined_kind_name(PredefinedKind kind) { return entry(kind).name; }

// A linear scan is enough for so short a table; an unknown or empty name gives nullopt.
std::optional<PredefinedKind> predefined_kind_from_name(std::string_view name) {
    for (const auto& e : kEntries)
        if (e.name == name) return e.kind;
    return std::nullopt;
}

std::string predefined_default_label(PredefinedKind kind, std::string_view app_name) {
    const auto& e = entry(kind);
    if (!e.with_app_name) return std::string(e.label);
    // Only the ends are trimmed: "Quit " with an empty name gives "Quit", while "Quit " with "
    // Notes " gives "Quit  Notes", both inner spaces kept.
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
    // Reached only by kinds that have a key equivalent; full screen on Linux has already returned
    // F11, so its Command and Control chord is not translated for that desktop.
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
        // A kind added to the enum is shown on Linux unless it is listed above.
        default:
            return true;
    }
}

}  // namespace orvelin::shell
