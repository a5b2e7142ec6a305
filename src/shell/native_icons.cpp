/*
 * Turns an icon value into the name pages use for it, and such a name back into the value. Both
 * directions read one constant table, so a name is written in a single place. Value to name is a
 * direct index, which relies on the table following the enum's order, and a compile-time check
 * enforces that. Name to value is a scan that compares whole strings. Nothing here holds changing
 * state.
 */
#include "shell/native_icons.h"

#include <array>

namespace orvelin::shell {

namespace {

// One row of the table. The member has to be called icon, because lists_icons_in_order reads it by
// that name.
struct IconNames {
    NativeIcon icon;
    std::string_view name;  // the page's name
};

// In enum order; the static_assert below keeps the two in step.
constexpr std::array<IconNames, kNativeIconCount> kIcons = {{
    {NativeIcon::Add, "Add"},
    {NativeIcon::Advanced, "Advanced"},
    {NativeIcon::Bluetooth, "Bluetooth"},
    {NativeIcon::Bookmarks, "Bookmarks"},
    {NativeIcon::Caution, "Caution"},
    {NativeIcon::ColorPanel, "ColorPanel"},
    {NativeIcon::ColumnView, "ColumnView"},
    {NativeIcon::Computer, "Computer"},
    {NativeIcon::EnterFullScreen, "EnterFullScreen"},
    {NativeIcon::Everyone, "Everyone"},
    {NativeIcon::ExitFullScreen, "ExitFullScreen"},
    {NativeIcon::FlowView, "FlowView"},
    {NativeIcon::Folder, "Folder"},
    {NativeIcon::FolderBurnable, "FolderBurnable"},
    {NativeIcon::FolderSmart, "FolderSmart"},
    {NativeIcon::FollowLinkFreestanding, "FollowLinkFreestanding"},
    {NativeIcon::FontPanel, "FontPanel"},
    {NativeIcon::GoLeft, "GoLeft"},
    {NativeIcon::GoRight, "GoRight"},
    {NativeIcon::Home, "Home"},
    {NativeIcon::IChatTheater, "IChatTheater"},
    {NativeIcon::IconView, "IconView"},
    {NativeIcon::Info, "Info"},
    {NativeIcon::InvalidDataFreestanding, "InvalidDataFreestanding"},
    {NativeIcon::LeftFacingTriangle, "LeftFacingTriangle"},
    {NativeIcon::ListView, "ListView"},
    {NativeIcon::LockLocked, "LockLocked"},
    {NativeIcon::LockUnlocked, "LockUnlocked"},
    {NativeIcon::MenuMixedState, "MenuMixedState"},
    {NativeIcon::MenuOnState, "MenuOnState"},
    {NativeIcon::MobileMe, "MobileMe"},
    {NativeIcon::MultipleDocuments, "MultipleDocuments"},
    {NativeIcon::Network, "Network"},
    {NativeIcon::Path, "Path"},
    {NativeIcon::PreferencesGeneral, "PreferencesGeneral"},
    {NativeIcon::QuickLook, "QuickLook"},
    {NativeIcon::RefreshFreestanding, "RefreshFreestanding"},
    {NativeIcon::Refresh, "Refresh"},
    {NativeIcon::Remove, "Remove"},
    {NativeIcon::RevealFreestanding, "RevealFreestanding"},
    {NativeIcon::RightFacingTriangle, "RightFacingTriangle"},
    {NativeIcon::Share, "Share"},
    {NativeIcon::Slideshow, "Slideshow"},
    {NativeIcon::SmartBadge, "SmartBadge"},
    {NativeIcon::StatusAvailable, "StatusAvailable"},
    {NativeIcon::StatusNone, "StatusNone"},
    {NativeIcon::StatusPartiallyAvailable, "StatusPartiallyAvailable"},
    {NativeIcon::StatusUnavailable, "StatusUnavailable"},
    {NativeIcon::StopProgressFreestanding, "StopProgressFreestanding"},
    {NativeIcon::StopProgress, "StopProgress"},
    {NativeIcon::TrashEmpty, "TrashEmpty"},
    {NativeIcon::TrashFull, "TrashFull"},
    {NativeIcon::User, "User"},
    {NativeIcon::UserAccounts, "UserAccounts"},
    {NativeIcon::UserGroup, "UserGroup"},
    {NativeIcon::UserGuest, "UserGuest"},
}};

// An icon added to the enum but not to the table also fails here: the array is sized by
// kNativeIconCount, so the row left out is zero-filled at the end, and its icon reads as Add (0)
// instead of its own index.
static_assert(lists_icons_in_order(kIcons), "the icon table follows the enum order");

// Indexes without a range check, so the value must be one of the enumerators; a number cast from
// elsewhere has to be checked before it gets here.
const IconNames& entry(NativeIcon icon) { return kIcons[static_cast<size_t>(icon)]; }

}  // namespace

// The view points at a string literal, so it stays valid for the whole run.
std::string_view native_icon_name(NativeIcon icon) { return entry(icon).name; }

std::optional<NativeIcon> native_icon_from_name(std::string_view name) {
    // No row has an empty name, so an empty text runs through the loop and gives nullopt like any
    // unknown one.
    for (const auto& e : kIcons)
        if (e.name == name) return e.icon;
    return std::nullopt;
}

}  // namespace orvelin::shell
