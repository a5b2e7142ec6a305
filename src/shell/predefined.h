#pragma once

// Predefined menu items: the standard entries of a desktop application menu
// (copy, hide, quit, ...). Each kind has a page name, a default label, a key
// equivalent and a system action; choosing one never sends anything to the
// page. Also the About metadata that the About item carries; reading both
// from a page's JSON is in shell/predefined_value.h.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "shell/accelerator.h"
#include "shell/menu_image.h"

namespace orvelin::shell {

enum class PredefinedKind {
    Separator,
    Copy,
    Cut,
    Paste,
    SelectAll,
    Undo,
    Redo,
    Minimize,
    Maximize,
    Fullscreen,
    Hide,
    HideOthers,
    ShowAll,
    CloseWindow,
    Quit,
    About,
    Services,
    BringAllToFront,
};

inline constexpr size_t kPredefinedKindCount =
    static_cast<size_t>(PredefinedKind::BringAllToFront) + 1;

// The page's name of the kind: "Separator", "SelectAll", "BringAllToFront", ...
std::string_view predefined_kind_name(PredefinedKind kind);

// Exact, case-sensitive match against the page names.
std::optional<PredefinedKind> predefined_kind_from_name(std::string_view name);

// The label used when none is given, before mnemonic markers are removed.
// Labels built from the application's name ("Hide " + app_name) are trimmed of
// white space at both ends, so an empty name gives "Hide". The separator has none.
std::string predefined_default_label(PredefinedKind kind, std::string_view app_name);

// The key equivalent in the model's own terms (Cmd+C, Cmd+Ctrl+F, ...), or
// none for Separator, Maximize, ShowAll, About, Services and BringAllToFront.
std::optional<Accelerator> predefined_accelerator(PredefinedKind kind);

// The key equivalent as the given desktop shows it: on Linux Command becomes
// Control, and Toggle Full Screen is F11, that desktop's full-screen key.
std::optional<Accelerator> predefined_accelerator(PredefinedKind kind,
                                                         MenuPlatform platform);

// Whether a back end for the given desktop renders the item. On Linux there is
// no application-wide hiding, no Services menu and no window layering command,
// so Hide Others, Show All, Services and Bring All to Front stay in the model
// (the page still sees them) but are not shown. Hide is shown: it minimises
// the application's windows.
bool predefined_shown_on(PredefinedKind kind, MenuPlatform platform);

// The About panel's contents; every field is optional.
struct AboutMetadata {
    std::optional<std::string> name;
    std::optional<std::string> version;
    std::optional<std::string> short_version;
    std::optional<std::vector<std::string>> authors;
    std::optional<std::string> comments;
    std::optional<std::string> copyright;
    std::optional<std::string> license;
    std::optional<std::string> website;
    std::optional<std::string> website_label;
    std::optional<std::string> credits;
    std::optional<RgbaImage> icon;

    bool operator==(const AboutMetadata&) const = default;
};

}  // namespace orvelin::shell
