#pragma once

// A predefined item as a page writes it: a kind name, or {"About": metadata}.
// Kept apart from shell/predefined.h so that the menu model and the back ends
// that only show predefined items do not compile the JSON library.

#include <nlohmann/json.hpp>
#include <optional>

#include "base/result.h"
#include "shell/predefined.h"

namespace orvelin::shell {

// What the page sent as About metadata. The icon is kept as the page's JSON
// value: turning it into an image needs the caller's resource table.
struct AboutMetadataInput {
    AboutMetadata metadata;  // icon left empty
    std::optional<nlohmann::json> icon;
};

// Reads the page's object form ({"name": ..., "shortVersion": ..., ...}).
// Unknown keys are ignored and null counts as absent; a member of the wrong
// type, or a value that is not an object, fails with a reason naming it.
Result<AboutMetadataInput> read_about_metadata(const nlohmann::json& value);

// A predefined value from the page: a kind name as a string, or the object
// {"About": m} with m null or About metadata. The About kind has only the
// object form, since it is the one that carries data.
struct PredefinedValue {
    PredefinedKind kind = PredefinedKind::Separator;
    std::optional<AboutMetadataInput> about;  // About only, when m is not null
};

Result<PredefinedValue> read_predefined_value(const nlohmann::json& value);

}  // namespace orvelin::shell
