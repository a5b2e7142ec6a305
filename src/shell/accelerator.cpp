/*
 * Turns the text of a menu shortcut into a key with modifiers, and back again. parse_accelerator
 * splits the text at "+", gives the words before the last to apply_modifier and the last one to
 * parse_key; a single word that fails makes the whole text fail. key_name and accelerator_text go
 * the other way with tables of canonical names. Both directions do arithmetic on the numeric
 * values of Key, so they depend on the order in which the enum lists its keys. Nothing is
 * remembered between calls: the tables are constant.
 */
#include "shell/accelerator.h"

#include <array>
#include <vector>

namespace orvelin::shell {

namespace {

// One accepted spelling and its key. Several spellings may share a key, as ESC and ESCAPE do, but
// a spelling must appear once, since parse_key takes the first match.
struct NamedKey {
    std::string_view name;  // upper case, as compared
    Key key;
};

// Every spelling of a key other than single letters, single digits and the
// generated families (KeyA.., Digit0.., Num0.., Numpad0.., F1..F24).
constexpr std::array kNamedKeys = {
    NamedKey{"`", Key::Backquote},
    NamedKey{"\\", Key::Backslash},
    NamedKey{"[", Key::BracketLeft},
    NamedKey{"]", Key::BracketRight},
    NamedKey{",", Key::Comma},
    NamedKey{"=", Key::Equal},
    NamedKey{"-", Key::Minus},
    NamedKey{".", Key::Period},
    NamedKey{"'", Key::Quote},
    NamedKey{";", Key::Semicolon},
    NamedKey{"/", Key::Slash},
    NamedKey{"UP", Key::ArrowUp},
    NamedKey{"DOWN", Key::ArrowDown},
    NamedKey{"LEFT", Key::ArrowLeft},
    NamedKey{"RIGHT", Key::ArrowRight},
    NamedKey{"ARROWUP", Key::ArrowUp},
    NamedKey{"ARROWDOWN", Key::ArrowDown},
    NamedKey{"ARROWLEFT", Key::ArrowLeft},
    NamedKey{"ARROWRIGHT", Key::ArrowRight},
    NamedKey{"TAB", Key::Tab},
    NamedKey{"END", Key::End},
    NamedKey{"ESC", Key::Escape},
    NamedKey{"ESCAPE", Key::Escape},
    NamedKey{"HOME", Key::Home},
    NamedKey{"COMMA", Key::Comma},
    NamedKey{"EQUAL", Key::Equal},
    NamedKey{"MINUS", Key::Minus},
    NamedKey{"QUOTE", Key::Quote},
    NamedKey{"SLASH", Key::Slash},
    NamedKey{"PERIOD", Key::Period},
    NamedKey{"SEMICOLON", Key::Semicolon},
    NamedKey{"BACKQUOTE", Key::Backquote},
    NamedKey{"BACKSLASH", Key::Backslash},
    NamedKey{"BRACKETLEFT", Key::BracketLeft},
    NamedKey{"BRACKETRIGHT", Key::BracketRight},
    NamedKey{"ENTER", Key::Enter},
    NamedKey{"SPACE", Key::Space},
    NamedKey{"DELETE", Key::Delete},
    NamedKey{"INSERT", Key::Insert},
    NamedKey{"PAGEUP", Key::PageUp},
    NamedKey{"PAGEDOWN", Key::PageDown},
    NamedKey{"BACKSPACE", Key::Backspace},
    NamedKey{"CAPSLOCK", Key::CapsLock},
    NamedKey{"NUMLOCK", Key::NumLock},
    NamedKey{"SCROLLLOCK", Key::ScrollLock},
    NamedKey{"PRINTSCREEN", Key::PrintScreen},
    NamedKey{"NUMADD", Key::NumpadAdd},
    NamedKey{"NUMPADADD", Key::NumpadAdd},
    NamedKey{"NUMPLUS", Key::NumpadAdd},
    NamedKey{"NUMPADPLUS", Key::NumpadAdd},
    NamedKey{"NUMENTER", Key::NumpadEnter},
    NamedKey{"NUMPADENTER", Key::NumpadEnter},
    NamedKey{"NUMEQUAL", Key::NumpadEqual},
    NamedKey{"NUMPADEQUAL", Key::NumpadEqual},
    NamedKey{"NUMDIVIDE", Key::NumpadDivide},
    NamedKey{"NUMPADDIVIDE", Key::NumpadDivide},
    NamedKey{"NUMDECIMAL", Key::NumpadDecimal},
    NamedKey{"NUMPADDECIMAL", Key::NumpadDecimal},
    NamedKey{"NUMSUBTRACT", Key::NumpadSubtract},
    NamedKey{"NUMPADSUBTRACT", Key::NumpadSubtract},
    NamedKey{"NUMMULTIPLY", Key::NumpadMultiply},
    NamedKey{"NUMPADMULTIPLY", Key::NumpadMultiply},
    NamedKey{"VOLUMEUP", Key::AudioVolumeUp},
    NamedKey{"AUDIOVOLUMEUP", Key::AudioVolumeUp},
    NamedKey{"VOLUMEDOWN", Key::AudioVolumeDown},
    NamedKey{"AUDIOVOLUMEDOWN", Key::AudioVolumeDown},
    NamedKey{"VOLUMEMUTE", Key::AudioVolumeMute},
    NamedKey{"AUDIOVOLUMEMUTE", Key::AudioVolumeMute},
};

// Names of the keys after the generated families, in enum order from Key::ArrowUp.
constexpr std::array<std::string_view, 40> kTailNames = {
    "ArrowUp",
    "ArrowDown",
    "ArrowLeft",
    "ArrowRight",
    "Backquote",
    "Backslash",
    "BracketLeft",
    "BracketRight",
    "Comma",
    "Equal",
    "Minus",
    "Period",
    "Quote",
    "Semicolon",
    "Slash",
    "Tab",
    "End",
    "Escape",
    "Home",
    "Enter",
    "Space",
    "Delete",
    "Insert",
    "PageUp",
    "PageDown",
    "Backspace",
    "CapsLock",
    "NumLock",
    "ScrollLock",
    "PrintScreen",
    "NumpadAdd",
    "NumpadEnter",
    "NumpadEqual",
    "NumpadDivide",
    "NumpadDecimal",
    "NumpadSubtract",
    "NumpadMultiply",
    "AudioVolumeUp",
    "AudioVolumeDown",
    "AudioVolumeMute",
};

// The sum must land one past AudioVolumeMute, so a key inserted between ArrowUp and that one
// without a larger table stops the build. The check is on the count alone: names in another order
// than the enum would still compile and go to the wrong keys.
static_assert(static_cast<size_t>(Key::ArrowUp) + kTailNames.size() ==
                  static_cast<size_t>(Key::AudioVolumeMute) + 1,
              "every key after the generated families has names");

// Canonical names of the generated families, kept as static text so that
// key_name can hand out views.
constexpr std::array<std::string_view, 26> kLetterNames = {
    "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M",
    "N", "O", "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z"};
// The bare digit is the canonical name: Key::Digit7 reads "7", although parse_key takes "Digit7"
// as well.
constexpr std::array<std::string_view, 10> kDigitNames = {"0", "1", "2", "3", "4",
                                                          "5", "6", "7", "8", "9"};
// The prefix has to stay, because a bare "7" is read back as the Digit7 key.
constexpr std::array<std::string_view, 10> kNumpadNames = {
    "Numpad0", "Numpad1", "Numpad2", "Numpad3", "Numpad4",
    "Numpad5", "Numpad6", "Numpad7", "Numpad8", "Numpad9"};
constexpr std::array<std::string_view, 24> kFunctionNames = {
    "F1",  "F2",  "F3",  "F4",  "F5",  "F6",  "F7",  "F8",  "F9",  "F10", "F11", "F12",
    "F13", "F14", "F15", "F16", "F17", "F18", "F19", "F20", "F21", "F22", "F23", "F24"};

// Gives the member n places after base, so the keys of a family must stay adjacent and in order in
// the enum: offset(Key::F1, 11) is Key::F12. The caller keeps n inside the family.
template <typename E>
constexpr E offset(E base, size_t n) {
    return static_cast<E>(static_cast<size_t>(base) + n);
}

// The reverse of offset, used as a table index: F12 counted from F1 gives 11. The key must not
// come before base, or the unsigned subtraction wraps round to a huge index.
size_t index_from(Key key, Key base) {
    return static_cast<size_t>(key) - static_cast<size_t>(base);
}

// Both ends belong to the range.
bool in_range(Key key, Key first, Key last) {
    return static_cast<size_t>(key) >= static_cast<size_t>(first) &&
           static_cast<size_t>(key) <= static_cast<size_t>(last);
}

// Unlike std::isspace, this does not depend on the locale and accepts a negative char, as bytes of
// UTF-8 text can be.
bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Narrows the view without copying, so the result points into the caller's text and must not
// outlive it. Text of nothing but white space comes back empty.
std::string_view trim(std::string_view text) {
    while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
    return text;
}

// Changes ASCII letters alone; other bytes pass through as they are and then match no key or
// modifier word.
std::string to_upper(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

// A decimal number of one or two digits without a leading zero, within [low, high].
std::optional<size_t> small_number(std::string_view text, size_t low, size_t high) {
    // The zero test is for two digits, so "05" is refused here while "0" is left to the range
    // check. Two digits also keep the value below 100, so it cannot overflow.
    if (text.empty() || text.size() > 2 || (text.size() == 2 && text[0] == '0')) return {};
    size_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return {};
        value = value * 10 + static_cast<size_t>(c - '0');
    }
    if (value < low || value > high) return {};
    return value;
}

// Expects text already in upper case. A family prefix whose rest does not fit does not end the
// search: "NUMPADADD" starts with both NUMPAD and NUM, has no digit after either, and is found in
// kNamedKeys at the end.
std::optional<Key> parse_key(const std::string& upper) {
    // Gives what follows the prefix, and nothing when the text is the prefix alone. The view
    // points into upper.
    auto suffix = [&](std::string_view prefix) -> std::optional<std::string_view> {
        if (upper.size() > prefix.size() && std::string_view(upper).starts_with(prefix))
            return std::string_view(upper).substr(prefix.size());
        return std::nullopt;
    };
    auto letter = [](std::string_view s) -> std::optional<Key> {
        if (s.size() == 1 && s[0] >= 'A' && s[0] <= 'Z')
            return offset(Key::A, static_cast<size_t>(s[0] - 'A'));
        return std::nullopt;
    };
    auto digit = [](std::string_view s) -> std::optional<size_t> {
        if (s.size() == 1 && s[0] >= '0' && s[0] <= '9') return static_cast<size_t>(s[0] - '0');
        return std::nullopt;
    };

    if (auto key = letter(upper)) return key;
    if (auto d = digit(upper)) return offset(Key::Digit0, *d);
    if (auto rest = suffix("KEY"))
        if (auto key = letter(*rest)) return key;
    if (auto rest = suffix("DIGIT"))
        if (auto d = digit(*rest)) return offset(Key::Digit0, *d);
    if (auto rest = suffix("NUMPAD"))
        if (auto d = digit(*rest)) return offset(Key::Numpad0, *d);
    if (auto rest = suffix("NUM"))
        if (auto d = digit(*rest)) return offset(Key::Numpad0, *d);
    // A lone "F" was already taken as a letter above. "F12" gives 12, which is 11 places after F1;
    // "F0", "F01" and "F25" are refused and match nothing in the table either.
    if (auto rest = suffix("F"))
        if (auto n = small_number(*rest, 1, 24)) return offset(Key::F1, *n - 1);
    for (const auto& named : kNamedKeys)
        if (named.name == upper) return named.key;
    return std::nullopt;
}

// Applies one modifier word; false when the word is not a modifier.
bool apply_modifier(const std::string& upper, Modifiers& modifiers) {
    // Flags are set and never cleared, so the order of the words does not matter and a repeated
    // one does no harm: "Ctrl+Control+K" equals "Ctrl+K".
    if (upper == "OPTION" || upper == "ALT") {
        modifiers.alt = true;
    } else if (upper == "CONTROL" || upper == "CTRL") {
        modifiers.control = true;
    } else if (upper == "COMMAND" || upper == "CMD" || upper == "SUPER") {
        modifiers.command = true;
    } else if (upper == "SHIFT") {
        modifiers.shift = true;
    } else if (upper == "COMMANDORCONTROL" || upper == "COMMANDORCTRL" || upper == "CMDORCONTROL" ||
               upper == "CMDORCTRL") {
        // The menu model keeps the macOS meaning; platform_accelerator turns
        // Command into Control where Control is the primary modifier.
        modifiers.command = true;
    } else {
        return false;
    }
    return true;
}

}  // namespace

// "CmdOrCtrl+Shift+K" becomes three parts: the first two set command and shift, the last gives
// Key::K. The key must come last, so "K+Shift" fails because K is no modifier.
std::optional<Accelerator> parse_accelerator(std::string_view text) {
    text = trim(text);
    std::vector<std::string_view> parts;
    for (;;) {
        size_t plus = text.find('+');
        // Without a further "+", substr takes all that is left, so the last part is stored before
        // the loop ends. Empty text still yields one part, which is empty.
        parts.push_back(trim(text.substr(0, plus)));
        if (plus == std::string_view::npos) break;
        text.remove_prefix(plus + 1);
    }
    Accelerator accelerator;
    for (size_t i = 0; i < parts.size(); ++i) {
        // "Ctrl++" leaves empty parts, so the plus character cannot name a key; the one on the
        // number pad is written NumAdd or NumPlus.
        if (parts[i].empty()) return std::nullopt;
        std::string upper = to_upper(parts[i]);
        // A key on its own is enough, as in "F11", but a modifier on its own is not: "Ctrl" is
        // looked up as a key here and fails.
        if (i + 1 == parts.size()) {
            auto key = parse_key(upper);
            if (!key) return std::nullopt;
            accelerator.key = *key;
        } else if (!apply_modifier(upper, accelerator.modifiers)) {
            return std::nullopt;
        }
    }
    return accelerator;
}

// The returned view is of static text and stays valid. The key must be a listed enumerator, since
// what fits no family is taken to lie in the tail table: Tab is 15 places after ArrowUp and gives
// kTailNames[15].
std::string_view key_name(Key key) {
    if (in_range(key, Key::A, Key::Z)) return kLetterNames[index_from(key, Key::A)];
    if (in_range(key, Key::Digit0, Key::Digit9)) return kDigitNames[index_from(key, Key::Digit0)];
    if (in_range(key, Key::Numpad0, Key::Numpad9))
        return kNumpadNames[index_from(key, Key::Numpad0)];
    if (in_range(key, Key::F1, Key::F24)) return kFunctionNames[index_from(key, Key::F1)];
    return kTailNames[index_from(key, Key::ArrowUp)];
}

// Command is written as Cmd for each platform. Where the text should show Control in its place,
// platform_accelerator has to be applied first.
std::string accelerator_text(const Accelerator& accelerator) {
    std::string out;
    const Modifiers& m = accelerator.modifiers;
    if (m.command) out += "Cmd+";
    if (m.control) out += "Ctrl+";
    if (m.alt) out += "Alt+";
    if (m.shift) out += "Shift+";
    out += key_name(accelerator.key);
    return out;
}

}  // namespace orvelin::shell
