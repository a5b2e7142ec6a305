#include "shell/native_icons.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace orvelin::shell {
namespace {

TEST(NativeIcons, FiftySixNamesReadBack) {
    EXPECT_EQ(kNativeIconCount, 56u);
    std::set<std::string_view> names;
    for (size_t i = 0; i < kNativeIconCount; ++i) {
        auto icon = static_cast<NativeIcon>(i);
        auto name = native_icon_name(icon);
        EXPECT_TRUE(names.insert(name).second) << name;
        EXPECT_EQ(native_icon_from_name(name), icon) << name;
        EXPECT_FALSE(freedesktop_icon_name(icon).empty()) << name;
    }
}

TEST(NativeIcons, OnlyExactPageNamesAreAccepted) {
    for (const char* name : {"", "add", "ADD", " Add", "Add ", "Trash", "NSAdd", "GoBack"})
        EXPECT_EQ(native_icon_from_name(name), std::nullopt) << '"' << name << '"';
}

TEST(NativeIcons, MapsToDesktopIconNames) {
    struct Case {
        const char* name;
        const char* theme_name;
    };
    const Case cases[] = {
        {"Add", "list-add"},
        {"Remove", "list-remove"},
        {"Folder", "folder"},
        {"Home", "go-home"},
        {"Info", "dialog-information"},
        {"Caution", "dialog-warning"},
        {"Refresh", "view-refresh"},
        {"TrashEmpty", "user-trash"},
        {"TrashFull", "user-trash-full"},
        {"User", "avatar-default"},
        {"Computer", "computer"},
        {"Network", "network-workgroup"},
        {"LockLocked", "changes-prevent"},
        {"LockUnlocked", "changes-allow"},
        {"GoLeft", "go-previous"},
        {"GoRight", "go-next"},
        {"EnterFullScreen", "view-fullscreen"},
        {"ExitFullScreen", "view-restore"},
        {"StopProgress", "process-stop"},
        {"Bookmarks", "user-bookmarks"},
        {"Share", "emblem-shared"},
        {"Path", "applications-other"},  // no desktop counterpart: the generic icon
    };
    for (const auto& c : cases) {
        auto icon = native_icon_from_name(c.name);
        ASSERT_TRUE(icon) << c.name;
        EXPECT_EQ(freedesktop_icon_name(*icon), c.theme_name) << c.name;
    }
}

}  // namespace
}  // namespace orvelin::shell
