#include "shell/native_icons.h"

#include <array>

namespace orvelin::shell {

namespace {

struct IconNames {
    NativeIcon icon;
    std::string_view name;        // the page's name
    std::string_view theme_name;  // what the icon theme is asked for
};

// In enum order; the static_assert below keeps the two in step.
constexpr std::array<IconNames, kNativeIconCount> kIcons = {{
    {NativeIcon::Add, "Add", "list-add"},
    {NativeIcon::Advanced, "Advanced", "preferences-system"},
    {NativeIcon::Bluetooth, "Bluetooth", "bluetooth-active"},
    {NativeIcon::Bookmarks, "Bookmarks", "user-bookmarks"},
    {NativeIcon::Caution, "Caution", "dialog-warning"},
    {NativeIcon::ColorPanel, "ColorPanel", "preferences-color"},
    {NativeIcon::ColumnView, "ColumnView", "view-dual"},
    {NativeIcon::Computer, "Computer", "computer"},
    {NativeIcon::EnterFullScreen, "EnterFullScreen", "view-fullscreen"},
    {NativeIcon::Everyone, "Everyone", "system-users"},
    {NativeIcon::ExitFullScreen, "ExitFullScreen", "view-restore"},
    {NativeIcon::FlowView, "FlowView", "view-paged"},
    {NativeIcon::Folder, "Folder", "folder"},
    {NativeIcon::FolderBurnable, "FolderBurnable", "media-optical"},
    {NativeIcon::FolderSmart, "FolderSmart", "folder-saved-search"},
    {NativeIcon::FollowLinkFreestanding, "FollowLinkFreestanding", "go-jump"},
    {NativeIcon::FontPanel, "FontPanel", "preferences-desktop-font"},
    {NativeIcon::GoLeft, "GoLeft", "go-previous"},
    {NativeIcon::GoRight, "GoRight", "go-next"},
    {NativeIcon::Home, "Home", "go-home"},
    {NativeIcon::IChatTheater, "IChatTheater", "x-office-presentation"},
    {NativeIcon::IconView, "IconView", "view-grid"},
    {NativeIcon::Info, "Info", "dialog-information"},
    {NativeIcon::InvalidDataFreestanding, "InvalidDataFreestanding", "action-unavailable"},
    {NativeIcon::LeftFacingTriangle, "LeftFacingTriangle", "pan-start"},
    {NativeIcon::ListView, "ListView", "view-list"},
    {NativeIcon::LockLocked, "LockLocked", "changes-prevent"},
    {NativeIcon::LockUnlocked, "LockUnlocked", "changes-allow"},
    {NativeIcon::MenuMixedState, "MenuMixedState", "checkbox-mixed"},
    {NativeIcon::MenuOnState, "MenuOnState", "object-select"},
    {NativeIcon::MobileMe, "MobileMe", "folder-remote"},
    {NativeIcon::MultipleDocuments, "MultipleDocuments", "folder-documents"},
    {NativeIcon::Network, "Network", "network-workgroup"},
    // A path control has no counterpart among the desktop's icons.
    {NativeIcon::Path, "Path", kGenericIconName},
    {NativeIcon::PreferencesGeneral, "PreferencesGeneral", "preferences-other"},
    {NativeIcon::QuickLook, "QuickLook", "view-reveal"},
    {NativeIcon::RefreshFreestanding, "RefreshFreestanding", "view-refresh"},
    {NativeIcon::Refresh, "Refresh", "view-refresh"},
    {NativeIcon::Remove, "Remove", "list-remove"},
    {NativeIcon::RevealFreestanding, "RevealFreestanding", "find-location"},
    {NativeIcon::RightFacingTriangle, "RightFacingTriangle", "pan-end"},
    {NativeIcon::Share, "Share", "emblem-shared"},
    {NativeIcon::Slideshow, "Slideshow", "media-playback-start"},
    {NativeIcon::SmartBadge, "SmartBadge", "emblem-system"},
    {NativeIcon::StatusAvailable, "StatusAvailable", "user-available"},
    {NativeIcon::StatusNone, "StatusNone", "user-offline"},
    {NativeIcon::StatusPartiallyAvailable, "StatusPartiallyAvailable", "user-away"},
    {NativeIcon::StatusUnavailable, "StatusUnavailable", "user-busy"},
    {NativeIcon::StopProgressFreestanding, "StopProgressFreestanding", "process-stop"},
    {NativeIcon::StopProgress, "StopProgress", "process-stop"},
    {NativeIcon::TrashEmpty, "TrashEmpty", "user-trash"},
    {NativeIcon::TrashFull, "TrashFull", "user-trash-full"},
    {NativeIcon::User, "User", "avatar-default"},
    {NativeIcon::UserAccounts, "UserAccounts", "system-users"},
    {NativeIcon::UserGroup, "UserGroup", "system-users"},
    {NativeIcon::UserGuest, "UserGuest", "user-info"},
}};

constexpr bool in_enum_order() {
    for (size_t i = 0; i < kIcons.size(); ++i)
        if (static_cast<size_t>(kIcons[i].icon) != i) return false;
    return true;
}
static_assert(in_enum_order(), "the icon table follows the enum order");

const IconNames& entry(NativeIcon icon) { return kIcons[static_cast<size_t>(icon)]; }

}  // namespace

std::string_view native_icon_name(NativeIcon icon) { return entry(icon).name; }

std::optional<NativeIcon> native_icon_from_name(std::string_view name) {
    for (const auto& e : kIcons)
        if (e.name == name) return e.icon;
    return std::nullopt;
}

std::string_view freedesktop_icon_name(NativeIcon icon) { return entry(icon).theme_name; }

}  // namespace orvelin::shell
