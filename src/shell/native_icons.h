#pragma once

// The named system images that a page may ask for as a menu icon, by the
// names pages use. The enum is header-only so that the menu model can store
// an icon without linking this area; the name tables live in native_icons.cpp.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace orvelin::shell {

enum class NativeIcon : uint8_t {
    // clang-format off
    Add, Advanced, Bluetooth, Bookmarks, Caution, ColorPanel, ColumnView, Computer,
    EnterFullScreen, Everyone, ExitFullScreen, FlowView, Folder, FolderBurnable, FolderSmart,
    FollowLinkFreestanding, FontPanel, GoLeft, GoRight, Home, IChatTheater, IconView, Info,
    InvalidDataFreestanding, LeftFacingTriangle, ListView, LockLocked, LockUnlocked,
    MenuMixedState, MenuOnState, MobileMe, MultipleDocuments, Network, Path,
    PreferencesGeneral, QuickLook, RefreshFreestanding, Refresh, Remove, RevealFreestanding,
    RightFacingTriangle, Share, Slideshow, SmartBadge, StatusAvailable, StatusNone,
    StatusPartiallyAvailable, StatusUnavailable, StopProgressFreestanding, StopProgress,
    TrashEmpty, TrashFull, User, UserAccounts, UserGroup, UserGuest,
    // clang-format on
};

inline constexpr size_t kNativeIconCount = static_cast<size_t>(NativeIcon::UserGuest) + 1;

// Whether a table of entries, each with an `icon` member, lists the icons in
// the enum's order, so that an icon's value indexes its entry.
template <typename Entries>
constexpr bool lists_icons_in_order(const Entries& entries) {
    for (size_t i = 0; i < entries.size(); ++i)
        if (static_cast<size_t>(entries[i].icon) != i) return false;
    return true;
}

// The page's name of the icon ("Add", "TrashFull", ...).
std::string_view native_icon_name(NativeIcon icon);

// Exact, case-sensitive match against the page names; nullopt for any other text.
std::optional<NativeIcon> native_icon_from_name(std::string_view name);

}  // namespace orvelin::shell
