// The GTK back end's names for the menu model's accelerators and icons.

#include "platform/gtk/toolkit_names.h"

#include <gtest/gtest.h>

namespace orvelin::gtk {
namespace {

// Each text goes through two steps, shell::parse_accelerator and then gtk_accelerator_string, so a
// failing row can come from either; the ASSERT tells a parse failure apart.
TEST(ToolkitNames, AcceleratorsInTheNotationOfGtkAcceleratorParse) {
    struct Case {
        const char* text;
        // Modifiers in angle brackets, then the key's GDK name.
        const char* gtk;
    };
    // Cmd, Ctrl and Super all end up as Control, and a modifier named twice appears once:
    // "Cmd+Ctrl+F" gives "<Control>f". Letters come out in lower case, and punctuation is spelled
    // out, as "," becomes "comma".
    const Case cases[] = {
        {"CmdOrCtrl+Shift+K", "<Control><Shift>k"},
        {"Cmd+Ctrl+F", "<Control>f"},
        {"Super+Alt+Z", "<Control><Alt>z"},
        {"F11", "F11"},
        {"Alt+PageUp", "<Alt>Page_Up"},
        {"Ctrl+,", "<Control>comma"},
        {"Shift+`", "<Shift>grave"},
        {"Ctrl+'", "<Control>apostrophe"},
        {"Ctrl+1", "<Control>1"},
        {"Enter", "Return"},
        {"Backspace", "BackSpace"},
        {"Space", "space"},
        {"Esc", "Escape"},
        {"Up", "Up"},
        {"Num7", "KP_7"},
        {"NumpadEnter", "KP_Enter"},
        {"NumMultiply", "KP_Multiply"},
        {"PrintScreen", "Print"},
        {"VolumeUp", "XF86AudioRaiseVolume"},
        {"VolumeMute", "XF86AudioMute"},
    };
    for (const auto& c : cases) {
        auto accelerator = shell::parse_accelerator(c.text);
        ASSERT_TRUE(accelerator) << c.text;
        EXPECT_EQ(gtk_accelerator_string(*accelerator), c.gtk) << c.text;
    }
}

TEST(ToolkitNames, EveryIconHasADesktopIconName) {
    // Walks the enumeration by number, which relies on its values running from 0 to
    // kNativeIconCount - 1 without gaps. A new icon is thus covered without a row below.
    for (size_t i = 0; i < shell::kNativeIconCount; ++i)
        EXPECT_FALSE(freedesktop_icon_name(static_cast<shell::NativeIcon>(i)).empty()) << i;
    struct Case {
        // The menu model's name, looked up with native_icon_from_name.
        const char* name;
        const char* theme_name;
    };
    // Exact names for a selection of icons; the loop above only asks that a name isn't empty,
    // which a generic fallback also satisfies.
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
        auto icon = shell::native_icon_from_name(c.name);
        // Fatal, because the next line dereferences the result.
        ASSERT_TRUE(icon) << c.name;
        EXPECT_EQ(freedesktop_icon_name(*icon), c.theme_name) << c.name;
    }
}

}  // namespace
}  // namespace orvelin::gtk
