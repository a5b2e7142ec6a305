/*
 * Turns JSON values into predefined items, checking a text member's type before converting it.
 * read_predefined_value chooses between the string form and the object form, and hands About data
 * that is not null to read_about_metadata, which reads its text members through the two helpers.
 * An error in a helper ends the whole read, so a caller gets either a complete value or a reason,
 * never a half-filled one. Nothing is kept between calls.
 */
#include "shell/predefined_value.h"

#include <string>
#include <vector>

namespace orvelin::shell {

namespace {

// The result has two layers: Result tells failure, and the optional inside it tells absence. A
// missing key and a null both succeed with an empty optional.
Result<std::optional<std::string>> optional_text(const nlohmann::json& object,
                                                 std::string_view key) {
    auto it = object.find(std::string(key));
    if (it == object.end() || it->is_null()) return std::optional<std::string>{};
    if (!it->is_string())
        return make_error("invalid type: " + std::string(it->type_name()) +
                          ", expected a string for `" + std::string(key) + "`");
    return std::optional<std::string>{it->get<std::string>()};
}

// An empty array gives a present but empty vector, so a caller can still tell it from a missing
// key or null, which give an empty optional.
Result<std::optional<std::vector<std::string>>> optional_texts(const nlohmann::json& object,
                                                               std::string_view key) {
    auto it = object.find(std::string(key));
    if (it == object.end() || it->is_null()) return std::optional<std::vector<std::string>>{};
    if (!it->is_array())
        return make_error("invalid type: " + std::string(it->type_name()) +
                          ", expected a list of strings for `" + std::string(key) + "`");
    std::vector<std::string> texts;
    texts.reserve(it->size());
    for (const auto& element : *it) {
        // One wrong element fails the whole list: ["Ann", 3] gives an error naming the type
        // "number", not a list holding only "Ann".
        if (!element.is_string())
            return make_error("invalid type: " + std::string(element.type_name()) +
                              ", expected a string in `" + std::string(key) + "`");
        texts.push_back(element.get<std::string>());
    }
    return std::optional<std::vector<std::string>>{std::move(texts)};
}

}  // namespace

Result<AboutMetadataInput> read_about_metadata(const nlohmann::json& value) {
    if (!value.is_object())
        return make_error("invalid type: " + std::string(value.type_name()) +
                          ", expected an About metadata object");
    AboutMetadataInput input;
    // A reference into `input`, so each read below fills the value returned at the end.
    AboutMetadata& m = input.metadata;
    ORVELIN_TRY(m.name, optional_text(value, "name"));
    ORVELIN_TRY(m.version, optional_text(value, "version"));
    ORVELIN_TRY(m.short_version, optional_text(value, "shortVersion"));
    ORVELIN_TRY(m.authors, optional_texts(value, "authors"));
    ORVELIN_TRY(m.comments, optional_text(value, "comments"));
    ORVELIN_TRY(m.copyright, optional_text(value, "copyright"));
    ORVELIN_TRY(m.license, optional_text(value, "license"));
    ORVELIN_TRY(m.website, optional_text(value, "website"));
    ORVELIN_TRY(m.website_label, optional_text(value, "websiteLabel"));
    ORVELIN_TRY(m.credits, optional_text(value, "credits"));
    // The icon is copied without a type check, so a value of any type but null gets through here
    // and no error mentions it.
    if (auto it = value.find("icon"); it != value.end() && !it->is_null()) input.icon = *it;
    return input;
}

Result<PredefinedValue> read_predefined_value(const nlohmann::json& value) {
    if (value.is_string()) {
        const auto& name = value.get_ref<const std::string&>();
        auto kind = predefined_kind_from_name(name);
        // The name comes from the page, so the message quotes it as JSON, with control characters
        // escaped. With the `replace` handler, bytes that are not valid UTF-8 become replacement
        // characters; the default handler would throw on them.
        if (!kind)
            return make_error("unknown predefined item " +
                              nlohmann::json(name).dump(-1, ' ', false,
                                                        nlohmann::json::error_handler_t::replace));
        // Tested after the lookup, so the bare string "About" gets a message showing the right
        // form instead of being called unknown.
        if (*kind == PredefinedKind::About)
            return make_error(
                "the predefined item `About` is written {\"About\": null} or {\"About\": "
                "metadata}");
        return PredefinedValue{*kind, std::nullopt};
    }
    // The size test refuses extra members beside "About", though unknown keys inside the metadata
    // are ignored.
    if (value.is_object() && value.size() == 1 && value.contains("About")) {
        const auto& metadata = value.at("About");
        // Null leaves `about` empty, while {"About": {}} gives a present AboutMetadataInput whose
        // members are all empty.
        if (metadata.is_null()) return PredefinedValue{PredefinedKind::About, std::nullopt};
        ORVELIN_TRY(auto about, read_about_metadata(metadata));
        return PredefinedValue{PredefinedKind::About, std::move(about)};
    }
    return make_error("invalid type: " + std::string(value.type_name()) +
                      ", expected a predefined item name or {\"About\": metadata}");
}

}  // namespace orvelin::shell
