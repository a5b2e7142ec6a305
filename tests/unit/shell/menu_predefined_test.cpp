/*
 * Checks the predefined menu items, whose label, accelerator and visibility depend on their kind,
 * the desktop and the application name, and the two readers that turn page JSON into typed values.
 * read_predefined_value takes a kind's name or an object with About, whose contents follow the
 * rules of read_about_metadata. That reader fills the text fields and passes the icon on as raw
 * JSON. Both report wrong input through a result, and the error texts are compared word for word.
 */
#include <gtest/gtest.h>

#include "shell/menu_model.h"
#include "shell/predefined_value.h"

namespace orvelin::shell {
namespace {

using shell::MenuPlatform;
using nlohmann::json;

// The key equivalents of predefined items in the notation of the accelerator
// parser ("Cmd+Shift+Z", "F11"); only the keys that predefined items use.
std::string shown(std::optional<shell::Accelerator> accelerator) {
    if (!accelerator) return "none";
    const auto& m = accelerator->modifiers;
    std::string out;
    // The order is fixed as Cmd, Ctrl, Alt, Shift, and the expected strings in the tests have to
    // follow it, as in "Cmd+Ctrl+F".
    if (m.command) out += "Cmd+";
    if (m.control) out += "Ctrl+";
    if (m.alt) out += "Alt+";
    if (m.shift) out += "Shift+";
    auto key = static_cast<int>(accelerator->key);
    // Needs Key to begin with A to Z in order from 0: C is 2, and 'A' + 2 gives 'C'. A key other
    // than these and F11 becomes "?", which matches no expected string and so fails the
    // comparison.
    if (key <= static_cast<int>(shell::Key::Z))
        out += static_cast<char>('A' + key);
    else if (accelerator->key == shell::Key::F11)
        out += "F11";
    else
        out += "?";
    return out;
}

TEST(PredefinedItems, NamesLabelsAndKeyEquivalents) {
    struct Case {
        PredefinedKind kind;
        const char* name;
        const char* label;  // as shown, with the application named "Orvelin"
        const char* macos;
        const char* linux_form;
        bool shown_on_linux;
    };
    using K = PredefinedKind;
    // Accelerator and visibility are separate answers: HideOthers has a Linux form, Ctrl+Alt+H,
    // although it is not shown there. Fullscreen is the one kind here whose Linux form is not the
    // macOS one with Cmd turned into Ctrl.
    const Case cases[] = {
        {K::Separator, "Separator", "", "none", "none", true},
        {K::Copy, "Copy", "Copy", "Cmd+C", "Ctrl+C", true},
        {K::Cut, "Cut", "Cut", "Cmd+X", "Ctrl+X", true},
        {K::Paste, "Paste", "Paste", "Cmd+V", "Ctrl+V", true},
        {K::SelectAll, "SelectAll", "Select All", "Cmd+A", "Ctrl+A", true},
        {K::Undo, "Undo", "Undo", "Cmd+Z", "Ctrl+Z", true},
        {K::Redo, "Redo", "Redo", "Cmd+Shift+Z", "Ctrl+Shift+Z", true},
        {K::Minimize, "Minimize", "Minimize", "Cmd+M", "Ctrl+M", true},
        {K::Maximize, "Maximize", "Zoom", "none", "none", true},
        {K::Fullscreen, "Fullscreen", "Toggle Full Screen", "Cmd+Ctrl+F", "F11", true},
        {K::Hide, "Hide", "Hide Orvelin", "Cmd+H", "Ctrl+H", true},
        {K::HideOthers, "HideOthers", "Hide Others", "Cmd+Alt+H", "Ctrl+Alt+H", false},
        {K::ShowAll, "ShowAll", "Show All", "none", "none", false},
        {K::CloseWindow, "CloseWindow", "Close Window", "Cmd+W", "Ctrl+W", true},
        {K::Quit, "Quit", "Quit Orvelin", "Cmd+Q", "Ctrl+Q", true},
        {K::About, "About", "About Orvelin", "none", "none", true},
        {K::Services, "Services", "Services", "none", "none", false},
        {K::BringAllToFront, "BringAllToFront", "Bring All to Front", "none", "none", false},
    };
    // Fails as soon as the number of kinds grows without a row here, before the loop could pass
    // with the new kind untested.
    ASSERT_EQ(std::size(cases), kPredefinedKindCount);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(predefined_kind_name(c.kind), c.name);
        EXPECT_EQ(predefined_kind_from_name(c.name), c.kind);
        EXPECT_EQ(shown(predefined_accelerator(c.kind, MenuPlatform::MacOS)), c.macos);
        EXPECT_EQ(shown(predefined_accelerator(c.kind, MenuPlatform::Linux)), c.linux_form);
        EXPECT_TRUE(predefined_shown_on(c.kind, MenuPlatform::MacOS));
        EXPECT_EQ(predefined_shown_on(c.kind, MenuPlatform::Linux), c.shown_on_linux);

        auto item = PredefinedMenuItem::create(c.kind, std::nullopt, "Orvelin");
        EXPECT_EQ(item->kind(), MenuKind::Predefined);
        EXPECT_EQ(item->predefined_kind(), c.kind);
        EXPECT_EQ(item->text(), c.label);
        // The item itself carries the macOS form; the Linux form has to be asked for with the
        // platform.
        EXPECT_EQ(shown(item->accelerator()), c.macos);
        EXPECT_TRUE(item->enabled());
    }
    // Names are matched exactly: the case counts, and "Zoom" is the label of Maximize, not its
    // name.
    EXPECT_EQ(predefined_kind_from_name("copy"), std::nullopt);
    EXPECT_EQ(predefined_kind_from_name("Zoom"), std::nullopt);
}

TEST(PredefinedItems, LabelsWithTheApplicationNameAreTrimmed) {
    struct Case {
        const char* app_name;
        const char* hide;
        const char* quit;
        const char* about;
    };
    // Only the end is trimmed. An empty name leaves "Hide " and loses that space; the padded name
    // loses its trailing space and tab but keeps its two leading spaces, which follow the one
    // after "Hide" and make three.
    const Case cases[] = {
        {"Orvelin", "Hide Orvelin", "Quit Orvelin", "About Orvelin"},
        {"", "Hide", "Quit", "About"},
        {"  Two Words \t", "Hide   Two Words", "Quit   Two Words", "About   Two Words"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(predefined_default_label(PredefinedKind::Hide, c.app_name), c.hide);
        EXPECT_EQ(predefined_default_label(PredefinedKind::Quit, c.app_name), c.quit);
        EXPECT_EQ(predefined_default_label(PredefinedKind::About, c.app_name), c.about);
    }
    // Stored labels keep their markers; the item shows them removed.
    EXPECT_EQ(predefined_default_label(PredefinedKind::CloseWindow, "X"), "C&lose Window");
    // An application name with "&" goes through the same rule as any label.
    EXPECT_EQ(PredefinedMenuItem::create(PredefinedKind::Quit, std::nullopt, "R&D")->text(),
              "Quit RD");
}

TEST(PredefinedItems, GivenTextReplacesTheLabelOnly) {
    auto copy = PredefinedMenuItem::create(PredefinedKind::Copy, "&Duplicate", "Orvelin");
    EXPECT_EQ(copy->text(), "Duplicate");
    EXPECT_EQ(shown(copy->accelerator()), "Cmd+C");
    // An empty text counts as given and leaves the item without a label; only nullopt brings in
    // the default with the application name.
    EXPECT_EQ(PredefinedMenuItem::create(PredefinedKind::Quit, "", "Orvelin")->text(), "");

    // Generated even where other kinds would keep a given id.
    auto a = PredefinedMenuItem::create(PredefinedKind::Separator, std::nullopt, "");
    auto b = PredefinedMenuItem::create(PredefinedKind::Separator, std::nullopt, "");
    EXPECT_NE(a->id(), b->id());

    AboutMetadata about;
    about.name = "Orvelin";
    auto about_item = PredefinedMenuItem::create(PredefinedKind::About, std::nullopt, "", about);
    EXPECT_EQ(about_item->about_metadata(), about);
    EXPECT_EQ(PredefinedMenuItem::create(PredefinedKind::About, std::nullopt, "")->about_metadata(),
              std::nullopt);
    // Only About carries metadata.
    EXPECT_EQ(
        PredefinedMenuItem::create(PredefinedKind::Hide, std::nullopt, "", about)->about_metadata(),
        std::nullopt);
}

TEST(AboutMetadataReader, ReadsThePageObject) {
    // Keys are matched with their case, and unknown ones are skipped whatever their type: "Name":
    // 5 neither fails nor replaces "name".
    auto input = read_about_metadata(json::parse(R"({
        "name": "Orvelin", "version": "0.34.24", "shortVersion": "0.34",
        "authors": ["Qel", "Another"], "comments": "c", "copyright": "(c) Qel",
        "license": "MIT", "website": "https://example.test", "websiteLabel": "Site",
        "credits": "Thanks", "icon": {"rgba": [1, 2, 3, 4], "width": 1, "height": 1},
        "unknown": 12, "Name": 5
    })"));
    ASSERT_TRUE(input) << input.error().text;
    const AboutMetadata& m = input->metadata;
    EXPECT_EQ(m.name, "Orvelin");
    EXPECT_EQ(m.version, "0.34.24");
    EXPECT_EQ(m.short_version, "0.34");
    EXPECT_EQ(m.authors, (std::vector<std::string>{"Qel", "Another"}));
    EXPECT_EQ(m.comments, "c");
    EXPECT_EQ(m.copyright, "(c) Qel");
    EXPECT_EQ(m.license, "MIT");
    EXPECT_EQ(m.website, "https://example.test");
    EXPECT_EQ(m.website_label, "Site");
    EXPECT_EQ(m.credits, "Thanks");
    EXPECT_EQ(m.icon, std::nullopt);  // converted by the caller
    EXPECT_EQ(input->icon, json::parse(R"({"rgba": [1, 2, 3, 4], "width": 1, "height": 1})"));

    // A null counts the same as a missing key, so the result equals a default AboutMetadata and
    // has no icon.
    auto sparse = read_about_metadata(json::parse(R"({"name": null, "icon": null})"));
    ASSERT_TRUE(sparse);
    EXPECT_EQ(sparse->metadata, AboutMetadata{});
    EXPECT_EQ(sparse->icon, std::nullopt);
}

TEST(AboutMetadataReader, WrongTypesAreRefusedWithTheirKey) {
    struct Case {
        const char* value;
        const char* error;
    };
    // The message gives the JSON type that was found and the key. For authors the list and its
    // entries are checked apart: a plain string is no list of strings, while the 1 after "Qel" is
    // reported as a wrong entry in the list.
    const Case cases[] = {
        {R"({"name": 5})", "invalid type: number, expected a string for `name`"},
        {R"({"shortVersion": true})",
         "invalid type: boolean, expected a string for `shortVersion`"},
        {R"({"authors": "Qel"})", "invalid type: string, expected a list of strings for `authors`"},
        {R"({"authors": ["Qel", 1]})", "invalid type: number, expected a string in `authors`"},
        {R"({"websiteLabel": {}})", "invalid type: object, expected a string for `websiteLabel`"},
        {R"([])", "invalid type: array, expected an About metadata object"},
        {R"("About")", "invalid type: string, expected an About metadata object"},
    };
    for (const auto& c : cases) {
        auto refused = read_about_metadata(json::parse(c.value));
        ASSERT_FALSE(refused) << c.value;
        EXPECT_EQ(refused.error().text, c.error);
    }
}

TEST(PredefinedValueReader, NamesAndTheAboutObject) {
    // The cast relies on the kinds being numbered from 0 without gaps, so that every index below
    // the count is a kind.
    for (size_t i = 0; i < kPredefinedKindCount; ++i) {
        auto kind = static_cast<PredefinedKind>(i);
        // About has no plain name form: the string "About" is refused below, since its metadata
        // has to be given, if only as null.
        if (kind == PredefinedKind::About) continue;
        auto value = read_predefined_value(json(predefined_kind_name(kind)));
        ASSERT_TRUE(value) << predefined_kind_name(kind);
        EXPECT_EQ(value->kind, kind);
        EXPECT_EQ(value->about, std::nullopt);
    }

    auto bare = read_predefined_value(json::parse(R"({"About": null})"));
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->kind, PredefinedKind::About);
    EXPECT_EQ(bare->about, std::nullopt);

    auto with = read_predefined_value(json::parse(R"({"About": {"name": "X", "other": 1}})"));
    ASSERT_TRUE(with);
    EXPECT_EQ(with->kind, PredefinedKind::About);
    ASSERT_TRUE(with->about);
    EXPECT_EQ(with->about->metadata.name, "X");

    struct Case {
        const char* value;
        const char* error;
    };
    // The object must hold exactly one key, About: an extra "x" beside it is refused, although
    // unknown keys inside the metadata are skipped. {"About": 5} gets the same message as the
    // metadata reader gives, and an unknown name is quoted back.
    const Case cases[] = {
        {R"("Nope")", R"(unknown predefined item "Nope")"},
        {R"("copy")", R"(unknown predefined item "copy")"},
        {R"("About")",
         R"(the predefined item `About` is written {"About": null} or {"About": metadata})"},
        {R"({"About": 5})", "invalid type: number, expected an About metadata object"},
        {R"({"Copy": null})",
         R"(invalid type: object, expected a predefined item name or {"About": metadata})"},
        {R"({"About": null, "x": 1})",
         R"(invalid type: object, expected a predefined item name or {"About": metadata})"},
        {"7", R"(invalid type: number, expected a predefined item name or {"About": metadata})"},
        {"null", R"(invalid type: null, expected a predefined item name or {"About": metadata})"},
    };
    for (const auto& c : cases) {
        auto refused = read_predefined_value(json::parse(c.value));
        ASSERT_FALSE(refused) << c.value;
        EXPECT_EQ(refused.error().text, c.error);
    }
}

}  // namespace
}  // namespace orvelin::shell
