#pragma once

// Path arithmetic for the path commands. Everything here works on text only:
// nothing touches the file system, and the working directory is handed in.
//
// A path is a sequence of components separated by "/": a leading "/" is the
// root, empty components and a trailing "/" are ignored, "." is the current
// directory (kept only at the start of a relative path), ".." is the parent,
// anything else is a normal component. A backslash is an ordinary character.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace orvelin::bridge {

enum class PathComponentKind { Root, Current, Parent, Normal };

struct PathComponent {
    PathComponentKind kind;
    std::string_view text;  // a view into the parsed path
};

std::vector<PathComponent> path_components(std::string_view path);

// The path without its last component, as a slice of the input (not
// normalised). The root alone and the empty path have none.
std::optional<std::string_view> path_parent(std::string_view path);

// The last component when it is normal.
std::optional<std::string_view> path_file_name(std::string_view path);

// The text after the last "." of a file name; none when the name has no "."
// or its only "." is the first character.
std::optional<std::string_view> file_name_extension(std::string_view file_name);

// Appends `path` to `base` the way a path is pushed onto another: an absolute
// `path` replaces `base`, otherwise it follows after one "/".
std::string push_path(std::string base, std::string_view path);

// Normalises without making the path absolute: "." dropped, ".." removes the
// previous component (and leading ".." of a relative path are dropped).
std::string normalize_components(std::string_view path);

// The normalize command.
std::string normalize_path(std::string_view path);

// The join command: elements concatenated with "/" between them, then
// normalised; an empty result is ".".
std::string join_paths(const std::vector<std::string>& paths);

// The resolve command, starting from `working_dir`.
std::string resolve_paths(std::string_view working_dir, const std::vector<std::string>& paths);

Result<std::string> path_dirname(std::string_view path);
Result<std::string> path_extname(std::string_view path);
// `ext` is cut from the end of the file name when the name ends with it, byte for byte.
Result<std::string> path_basename(std::string_view path, std::optional<std::string_view> ext);
bool path_is_absolute(std::string_view path);

}  // namespace orvelin::bridge
