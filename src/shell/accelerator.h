#pragma once

// Menu accelerators: a key with modifiers. Pages write them as text
// ("CmdOrCtrl+Shift+K"); the menu model keeps the parsed form, and the back
// end renders it in its toolkit's notation.
//
// The types and the platform mapping are header-only on purpose: the menu
// model in the shell library stores accelerators without linking this area.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvelin::shell {

// Aliases collapse onto one key: "A" and "KeyA" are Key::A, "Esc" and
// "Escape" are Key::Escape, "," and "Comma" are Key::Comma, and so on.
enum class Key : uint8_t {
    // clang-format off
    A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
    Digit0, Digit1, Digit2, Digit3, Digit4, Digit5, Digit6, Digit7, Digit8, Digit9,
    Numpad0, Numpad1, Numpad2, Numpad3, Numpad4, Numpad5, Numpad6, Numpad7, Numpad8, Numpad9,
    F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
    F13, F14, F15, F16, F17, F18, F19, F20, F21, F22, F23, F24,
    ArrowUp, ArrowDown, ArrowLeft, ArrowRight,
    Backquote, Backslash, BracketLeft, BracketRight, Comma, Equal, Minus, Period, Quote,
    Semicolon, Slash,
    Tab, End, Escape, Home, Enter, Space, Delete, Insert, PageUp, PageDown, Backspace,
    CapsLock, NumLock, ScrollLock, PrintScreen,
    NumpadAdd, NumpadEnter, NumpadEqual, NumpadDivide, NumpadDecimal, NumpadSubtract,
    NumpadMultiply,
    AudioVolumeUp, AudioVolumeDown, AudioVolumeMute,
    // clang-format on
};

struct Modifiers {
    bool alt = false;  // Option on macOS
    bool control = false;
    bool command = false;  // Command on macOS, Super elsewhere
    bool shift = false;

    bool operator==(const Modifiers&) const = default;
};

struct Accelerator {
    Modifiers modifiers;
    Key key = Key::A;

    bool operator==(const Accelerator&) const = default;
};

// The desktop whose conventions an accelerator is shown with.
enum class MenuPlatform { MacOS, Linux };

// Command is the primary modifier of macOS; on Linux that role is Control's,
// so Command becomes Control there. A Control that was already present stays,
// which folds Cmd+Ctrl+K into Ctrl+K.
constexpr Accelerator platform_accelerator(Accelerator accelerator, MenuPlatform platform) {
    if (platform == MenuPlatform::Linux && accelerator.modifiers.command) {
        accelerator.modifiers.command = false;
        accelerator.modifiers.control = true;
    }
    return accelerator;
}

// Parses the page's text form: modifier words and one key joined by "+",
// each part trimmed of white space, words compared without regard to case.
// Anything that does not parse (unknown word, empty part, no key) gives
// nullopt; an unparsable accelerator is not an error, the item simply has none.
std::optional<Accelerator> parse_accelerator(std::string_view text);

// The key's canonical name, which parse_accelerator reads back: "A", "7",
// "F11", "Comma", "ArrowUp", "NumpadAdd", "AudioVolumeMute", ...
std::string_view key_name(Key key);

// Canonical text, modifiers in the order Cmd, Ctrl, Alt, Shift:
// "Cmd+Shift+Z", "Ctrl+Comma", "F11". Parses back to the same accelerator.
std::string accelerator_text(const Accelerator& accelerator);

}  // namespace orvelin::shell
