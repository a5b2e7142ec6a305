/*
 * Tests the text form of keyboard shortcuts: reading it, writing it back in one canonical spelling
 * and adapting it to a desktop. The parsing tables go through a single text-to-text helper, so
 * each row checks the parser and the writer together. A loop over the key enumeration then shows
 * that key names do not collide and that written text parses back to an equal value. The last test
 * sends parsed values through the platform step for macOS and Linux before writing them.
 */
#include "shell/accelerator.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>

namespace orvelin::shell {
namespace {

// Renders a parse for readable comparisons; "none" when it did not parse.
std::string parsed(std::string_view text) {
    auto accelerator = parse_accelerator(text);
    return accelerator ? accelerator_text(*accelerator) : "none";
}

TEST(AcceleratorParse, ReadsModifierWordsAndKeyAliases) {
    struct Case {
        const char* text;
        const char* expected;
    };
    // The expected column is the canonical spelling: modifiers come out as Cmd, Ctrl, Alt, Shift
    // whatever order they were typed in, repeats collapse, and letter case is ignored. So
    // "Shift+Alt+Ctrl+Cmd+A" gives "Cmd+Ctrl+Alt+Shift+A". CmdOrCtrl already reads as Cmd here;
    // turning it into Ctrl is left to the platform step.
    const Case cases[] = {
        {"CmdOrCtrl+Shift+K", "Cmd+Shift+K"},
        {"CommandOrControl+Q", "Cmd+Q"},
        {"commandorctrl+q", "Cmd+Q"},
        {"CmdOrControl+q", "Cmd+Q"},
        {"CMDORCTRL+Q", "Cmd+Q"},
        {"Command+KeyZ", "Cmd+Z"},
        {"super+keyz", "Cmd+Z"},
        {"Cmd+Ctrl+F", "Cmd+Ctrl+F"},
        {"control+alt+delete", "Ctrl+Alt+Delete"},
        {"Option+F5", "Alt+F5"},
        {"Shift+Alt+Ctrl+Cmd+A", "Cmd+Ctrl+Alt+Shift+A"},
        {"Ctrl+Ctrl+K", "Ctrl+K"},
        // Keys alone, and every family and alias.
        {"F11", "F11"},
        {"f24", "F24"},
        {"F1", "F1"},
        {"7", "7"},
        {"Shift+Digit0", "Shift+0"},
        {"Num5", "Numpad5"},
        {"numpad9", "Numpad9"},
        {"Up", "ArrowUp"},
        {"arrowdown", "ArrowDown"},
        {"Left", "ArrowLeft"},
        {"ArrowRight", "ArrowRight"},
        {"Esc", "Escape"},
        {"ESCAPE", "Escape"},
        {"NumAdd", "NumpadAdd"},
        {"NumPlus", "NumpadAdd"},
        {"NumpadPlus", "NumpadAdd"},
        {"NumEnter", "NumpadEnter"},
        {"NumEqual", "NumpadEqual"},
        {"NumDivide", "NumpadDivide"},
        {"NumDecimal", "NumpadDecimal"},
        {"NumSubtract", "NumpadSubtract"},
        {"NumMultiply", "NumpadMultiply"},
        {"VolumeUp", "AudioVolumeUp"},
        {"AudioVolumeDown", "AudioVolumeDown"},
        {"VolumeMute", "AudioVolumeMute"},
        {"PrintScreen", "PrintScreen"},
        {"Ctrl+Space", "Ctrl+Space"},
        {"Ctrl+Enter", "Ctrl+Enter"},
        // Punctuation characters and their names.
        {"Ctrl+`", "Ctrl+Backquote"},
        {"Ctrl+\\", "Ctrl+Backslash"},
        {"Ctrl+[", "Ctrl+BracketLeft"},
        {"Ctrl+]", "Ctrl+BracketRight"},
        {"Ctrl+,", "Ctrl+Comma"},
        {"Ctrl+=", "Ctrl+Equal"},
        {"Ctrl+-", "Ctrl+Minus"},
        {"Ctrl+.", "Ctrl+Period"},
        {"Ctrl+'", "Ctrl+Quote"},
        {"Ctrl+;", "Ctrl+Semicolon"},
        {"Ctrl+/", "Ctrl+Slash"},
        {"Ctrl+comma", "Ctrl+Comma"},
        // White space around the whole text and around each part.
        {"  Ctrl + Shift + K  ", "Ctrl+Shift+K"},
        {"\tAlt+\nX\r", "Alt+X"},
    };
    for (const auto& c : cases) EXPECT_EQ(parsed(c.text), c.expected) << "text: " << c.text;
}

TEST(AcceleratorParse, UnparsableTextGivesNoAccelerator) {
    // Function keys run from F1 to F24, so F0 and F25 sit just outside both ends, and F01 shows
    // that a leading zero is refused rather than read as F1.
    const char* cases[] = {
        "",
        "   ",
        "+",
        "Ctrl++",    // empty part: "+" is the separator, never a key
        "Ctrl+",     // missing key
        "+K",        // empty modifier
        "Ctrl+ +K",  // a part that is only white space
        "Ctrl+Shift+Nope",
        "Hyper+K",     // unknown modifier word
        "Ctrl+Shift",  // a modifier where the key belongs
        "K+Ctrl",      // a key where a modifier belongs
        "Ctrl K",      // white space inside a part
        "F0",
        "F25",
        "F01",
        "KeyAA",
        "Digit10",
        "Num",
        "Ctrl+\xc3\xa9",  // a letter outside A to Z
        "Ctrl+Plus",
    };
    for (const char* text : cases) EXPECT_EQ(parsed(text), "none") << "text: " << text;
}

TEST(AcceleratorParse, EveryKeyNameIsDistinctAndReadsBack) {
    std::set<std::string_view> names;
    // The cast relies on Key counting up from 0 without gaps and on AudioVolumeMute being the last
    // enumerator; a key added after it would not be visited.
    for (int i = 0; i <= static_cast<int>(Key::AudioVolumeMute); ++i) {
        Accelerator accelerator{Modifiers{.alt = true, .shift = true}, static_cast<Key>(i)};
        // The set keeps views, not copies, so the text behind key_name has to outlive the loop. A
        // second key with the same name makes insert report false.
        EXPECT_TRUE(names.insert(key_name(accelerator.key)).second) << key_name(accelerator.key);
        // Comparing the optional with a plain value also covers a failed parse, because an empty
        // optional never equals a value.
        EXPECT_EQ(parse_accelerator(accelerator_text(accelerator)), accelerator)
            << accelerator_text(accelerator);
    }
}

TEST(AcceleratorPlatform, CommandBecomesControlOnLinuxOnly) {
    struct Case {
        const char* text;
        const char* macos;
        const char* linux_form;
    };
    const Case cases[] = {
        {"Cmd+Q", "Cmd+Q", "Ctrl+Q"},
        {"CmdOrCtrl+Shift+K", "Cmd+Shift+K", "Ctrl+Shift+K"},
        {"Cmd+Ctrl+F", "Cmd+Ctrl+F", "Ctrl+F"},  // a literal Ctrl beside Cmd folds in
        {"Cmd+Alt+H", "Cmd+Alt+H", "Ctrl+Alt+H"},
        {"Ctrl+Alt+Delete", "Ctrl+Alt+Delete", "Ctrl+Alt+Delete"},
        {"F11", "F11", "F11"},
    };
    for (const auto& c : cases) {
        auto accelerator = parse_accelerator(c.text);
        // The value is dereferenced below, so a failed parse has to end the test here.
        ASSERT_TRUE(accelerator) << c.text;
        EXPECT_EQ(accelerator_text(platform_accelerator(*accelerator, MenuPlatform::MacOS)),
                  c.macos);
        EXPECT_EQ(accelerator_text(platform_accelerator(*accelerator, MenuPlatform::Linux)),
                  c.linux_form);
    }
}

}  // namespace
}  // namespace orvelin::shell
