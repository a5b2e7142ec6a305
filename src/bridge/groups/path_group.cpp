/*
 * Builds the group of path commands: each handler reads its arguments from the call, passes them
 * to the text-only functions of path_ops or to the directory tables, and turns the outcome into
 * JSON or an error. A bad argument ends the call before any path work starts. Only
 * resolve_directory and resolve use something beyond the call's arguments: both hold the shared
 * environment, and resolve_directory also holds the identifier and platform fixed when the group
 * was made.
 */
#include "bridge/groups/path_group.h"

#include <optional>
#include <vector>

#include "bridge/groups/path_ops.h"
#include "orvelin_bridge_embedded.h"

namespace orvelin::bridge {

// "directory" is read as a u16 first, so a value of the wrong type or range
// gets the integer reader's message; a u16 that names no directory gets the
// list of valid codes.
template <>
struct JsonReader<BaseDirectory> {
    // Code 24 passes the u16 read and then fails with the list, while 70000 already fails in the
    // u16 reader.
    static Result<BaseDirectory> read(const Json& value) {
        ORVELIN_TRY(auto code, JsonReader<uint16_t>::read(value));
        auto directory = base_directory_from_code(code);
        if (!directory) return make_error(invalid_base_directory_text(code));
        return *directory;
    }
};

namespace {

// An error passes through unchanged, so the page sees the path function's own text, such as "path
// does not have a parent".
Result<OrderedJson> to_json(Result<std::string> text) {
    if (!text) return std::move(text).error();
    return OrderedJson(std::move(*text));
}

}  // namespace

std::unique_ptr<CommandGroup> make_path_group(std::string identifier, DirectoryPlatform platform,
                                              std::shared_ptr<const Environment> environment) {
    auto group = std::make_unique<CommandGroup>("path", std::string(scripts::kPath));

    // The environment is copied rather than moved into this handler because resolve below captures
    // it too.
    group->add_sync(
        "resolve_directory",
        [identifier = std::move(identifier), platform, environment](Call& call) -> Result<OrderedJson> {
            auto args = call.args();
            ORVELIN_TRY(auto directory, args.required<BaseDirectory>("directory"));
            ORVELIN_TRY(auto path, args.optional<std::string>("path"));
            // The view borrows from `path`, so `path` must outlive the call below; an absent path
            // stays distinct from an empty one.
            std::optional<std::string_view> relative;
            if (path) relative = *path;
            return to_json(
                resolve_directory(directory, relative, platform, *environment, identifier));
        });

    group->add_sync("resolve", [environment](Call& call) -> Result<OrderedJson> {
        ORVELIN_TRY(auto paths, call.args().required<std::vector<std::string>>("paths"));
        // Read on each call and before the paths are looked at, so a failure here fails the
        // command even when an absolute element would replace the working directory.
        auto working_dir = environment->current_dir();
        if (!working_dir)
            return make_error("failed to read current dir: " + working_dir.error().text);
        // From "/home/u", the paths "a" and "../b" give "/home/u/b".
        return OrderedJson(resolve_paths(*working_dir, paths));
    });

    group->add_sync("normalize", [](Call& call) -> Result<OrderedJson> {
        ORVELIN_TRY(auto path, call.args().required<std::string>("path"));
        return OrderedJson(normalize_path(path));
    });

    group->add_sync("join", [](Call& call) -> Result<OrderedJson> {
        ORVELIN_TRY(auto paths, call.args().required<std::vector<std::string>>("paths"));
        // Elements are joined as text, so "a" and "/b" give "a/b", where resolve would restart at
        // "/b".
        return OrderedJson(join_paths(paths));
    });

    group->add_sync("dirname", [](Call& call) -> Result<OrderedJson> {
        ORVELIN_TRY(auto path, call.args().required<std::string>("path"));
        // A lone "a" has the empty text as its parent, which is a success; "/" and "" fail.
        return to_json(path_dirname(path));
    });

    group->add_sync("extname", [](Call& call) -> Result<OrderedJson> {
        ORVELIN_TRY(auto path, call.args().required<std::string>("path"));
        // "a." gives an empty extension, while ".profile" fails.
        return to_json(path_extname(path));
    });

    group->add_sync("basename", [](Call& call) -> Result<OrderedJson> {
        auto args = call.args();
        ORVELIN_TRY(auto path, args.required<std::string>("path"));
        ORVELIN_TRY(auto ext, args.optional<std::string>("ext"));
        std::optional<std::string_view> suffix;
        if (ext) suffix = *ext;
        return to_json(path_basename(path, suffix));
    });

    group->add_sync("is_absolute", [](Call& call) -> Result<OrderedJson> {
        ORVELIN_TRY(auto path, call.args().required<std::string>("path"));
        return OrderedJson(path_is_absolute(path));
    });

    return group;
}

}  // namespace orvelin::bridge
