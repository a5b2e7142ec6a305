/*
 * Translates the shell's accelerators and icons into the names GTK and the desktop's icon themes
 * use. Both translations index constant tables by enum position, so the order of the rows is part
 * of the logic and has to follow the enums. An accelerator is first converted to its Linux form,
 * then written as modifiers followed by one key name, taken from the table of the key's family or
 * from shell::key_name(). Static assertions tie the tables to the enums at compile time, so a
 * change to Key or NativeIcon usually needs a matching change here.
 */
#include "platform/gtk/toolkit_names.h"

#include <array>

namespace orvelin::gtk {

namespace {

using shell::Key;
using shell::NativeIcon;

constexpr size_t position(Key key) { return static_cast<size_t>(key); }
// Inclusive at both ends. It stands for membership of a family only while the enum keeps that
// family's keys next to each other.
constexpr bool in_range(Key key, Key first, Key last) {
    return position(key) >= position(first) && position(key) <= position(last);
}

// Lower case, since "A" and "a" are different keysyms; Shift is written as a modifier instead.
constexpr std::array<std::string_view, 26> kLetterNames = {
    "a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m",
    "n", "o", "p", "q", "r", "s", "t", "u", "v", "w", "x", "y", "z"};
// The KP_ names keep the numeric keypad apart from the digits of the main row, which have keysyms
// of their own.
constexpr std::array<std::string_view, 10> kNumpadNames = {
    "KP_0", "KP_1", "KP_2", "KP_3", "KP_4", "KP_5", "KP_6", "KP_7", "KP_8", "KP_9"};

// Keysym names of the keys after the generated families, in enum order from Key::ArrowUp.
constexpr std::array<std::string_view, 40> kTailNames = {
    "Up",        "Down",         "Left",      "Right",      "grave",       "backslash",
    "bracketleft", "bracketright", "comma",   "equal",      "minus",       "period",
    "apostrophe", "semicolon",   "slash",     "Tab",        "End",         "Escape",
    "Home",      "Return",       "space",     "Delete",     "Insert",      "Page_Up",
    "Page_Down", "BackSpace",    "Caps_Lock", "Num_Lock",   "Scroll_Lock", "Print",
    "KP_Add",    "KP_Enter",     "KP_Equal",  "KP_Divide",  "KP_Decimal",  "KP_Subtract",
    "KP_Multiply", "XF86AudioRaiseVolume", "XF86AudioLowerVolume", "XF86AudioMute"};
// With 40 names, Key::AudioVolumeMute must lie exactly 39 positions after Key::ArrowUp, which also
// keeps the lookup within the table. Only the count is compared, not the order, so a key added
// between the two needs its name at the same place in the list and a larger array size.
static_assert(position(Key::ArrowUp) + kTailNames.size() == position(Key::AudioVolumeMute) + 1,
              "every key after the generated families has a keysym name");

// The icon field serves the order check at compile time; the lookup itself reads only the name.
struct ThemeName {
    NativeIcon icon;
    std::string_view name;
};

// In enum order; the static_assert below keeps the two in step.
constexpr std::array<ThemeName, shell::kNativeIconCount> kIconNames = {{
    {NativeIcon::Add, "list-add"},
    {NativeIcon::Advanced, "preferences-system"},
    {NativeIcon::Bluetooth, "bluetooth-active"},
    {NativeIcon::Bookmarks, "user-bookmarks"},
    {NativeIcon::Caution, "dialog-warning"},
    {NativeIcon::ColorPanel, "preferences-color"},
    {NativeIcon::ColumnView, "view-dual"},
    {NativeIcon::Computer, "computer"},
    {NativeIcon::EnterFullScreen, "view-fullscreen"},
    {NativeIcon::Everyone, "system-users"},
    {NativeIcon::ExitFullScreen, "view-restore"},
    {NativeIcon::FlowView, "view-paged"},
    {NativeIcon::Folder, "folder"},
    {NativeIcon::FolderBurnable, "media-optical"},
    {NativeIcon::FolderSmart, "folder-saved-search"},
    {NativeIcon::FollowLinkFreestanding, "go-jump"},
    {NativeIcon::FontPanel, "preferences-desktop-font"},
    {NativeIcon::GoLeft, "go-previous"},
    {NativeIcon::GoRight, "go-next"},
    {NativeIcon::Home, "go-home"},
    {NativeIcon::IChatTheater, "x-office-presentation"},
    {NativeIcon::IconView, "view-grid"},
    {NativeIcon::Info, "dialog-information"},
    {NativeIcon::InvalidDataFreestanding, "action-unavailable"},
    {NativeIcon::LeftFacingTriangle, "pan-start"},
    {NativeIcon::ListView, "view-list"},
    {NativeIcon::LockLocked, "changes-prevent"},
    {NativeIcon::LockUnlocked, "changes-allow"},
    {NativeIcon::MenuMixedState, "checkbox-mixed"},
    {NativeIcon::MenuOnState, "object-select"},
    {NativeIcon::MobileMe, "folder-remote"},
    {NativeIcon::MultipleDocuments, "folder-documents"},
    {NativeIcon::Network, "network-workgroup"},
    // A path control has no counterpart among the desktop's icons.
    {NativeIcon::Path, kGenericIconName},
    {NativeIcon::PreferencesGeneral, "preferences-other"},
    {NativeIcon::QuickLook, "view-reveal"},
    {NativeIcon::RefreshFreestanding, "view-refresh"},
    {NativeIcon::Refresh, "view-refresh"},
    {NativeIcon::Remove, "list-remove"},
    {NativeIcon::RevealFreestanding, "find-location"},
    {NativeIcon::RightFacingTriangle, "pan-end"},
    {NativeIcon::Share, "emblem-shared"},
    {NativeIcon::Slideshow, "media-playback-start"},
    {NativeIcon::SmartBadge, "emblem-system"},
    {NativeIcon::StatusAvailable, "user-available"},
    {NativeIcon::StatusNone, "user-offline"},
    {NativeIcon::StatusPartiallyAvailable, "user-away"},
    {NativeIcon::StatusUnavailable, "user-busy"},
    {NativeIcon::StopProgressFreestanding, "process-stop"},
    {NativeIcon::StopProgress, "process-stop"},
    {NativeIcon::TrashEmpty, "user-trash"},
    {NativeIcon::TrashFull, "user-trash-full"},
    {NativeIcon::User, "avatar-default"},
    {NativeIcon::UserAccounts, "system-users"},
    {NativeIcon::UserGroup, "system-users"},
    {NativeIcon::UserGuest, "user-info"},
}};

// freedesktop_icon_name() does not compare the icon field, so a row out of place would silently
// give an icon its neighbour's name.
static_assert(shell::lists_icons_in_order(kIconNames), "the icon table follows the enum order");

}  // namespace

// The result is the modifiers in a fixed order and then the key: control, shift and Key::A in the
// Linux form give "<Control><Shift>a". Without modifiers it is the bare key name, such as
// "Escape".
std::string gtk_accelerator_string(const shell::Accelerator& accelerator) {
    // Converted first, because the code below looks only at control, shift and alt and relies on
    // the Linux form to express the accelerator with these.
    shell::Accelerator linux_form = shell::platform_accelerator(accelerator, shell::MenuPlatform::Linux);
    const shell::Modifiers& m = linux_form.modifiers;
    std::string out;
    if (m.control) out += "<Control>";
    if (m.shift) out += "<Shift>";
    if (m.alt) out += "<Alt>";
    Key key = linux_form.key;
    // Subtracting the first key of a family turns the enum position into a table index: Key::A
    // gives 0 and "a", Key::Z gives 25 and "z", Key::ArrowUp gives 0 and "Up". The range test
    // before each subtraction keeps the index inside its table.
    if (in_range(key, Key::A, Key::Z))
        out += kLetterNames[position(key) - position(Key::A)];
    else if (in_range(key, Key::Numpad0, Key::Numpad9))
        out += kNumpadNames[position(key) - position(Key::Numpad0)];
    else if (in_range(key, Key::ArrowUp, Key::AudioVolumeMute))
        out += kTailNames[position(key) - position(Key::ArrowUp)];
    else
        out += shell::key_name(key);  // digits and function keys share their keysym names
    return out;
}

// The icon must be one of the enum's values, as it is used as an index directly. Names are not
// unique: Refresh and RefreshFreestanding both give "view-refresh", so a name cannot be mapped
// back to its icon.
std::string_view freedesktop_icon_name(NativeIcon icon) {
    return kIconNames[static_cast<size_t>(icon)].name;
}

}  // namespace orvelin::gtk
