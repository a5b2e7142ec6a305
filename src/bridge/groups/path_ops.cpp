#include "bridge/groups/path_ops.h"

namespace orvelin::bridge {

namespace {

bool ends_with_separator(std::string_view text) {
    return !text.empty() && (text.back() == '/' || text.back() == '\\');
}

// Removes the last component of a result being built; the root and the empty
// path stay as they are. Such a result holds only normal components joined by
// single slashes after an optional root, so its last component starts after
// the last "/". Looking only there keeps a long run of ".." linear in the
// path's length rather than re-reading the whole result for each one.
void pop_component(std::string& out) {
    if (out.empty() || out == "/") return;
    auto slash = out.rfind('/');
    if (slash == std::string::npos)
        out.clear();
    else
        out.resize(slash == 0 ? 1 : slash);
}

// Whether a result that ends with a backslash takes a "/" before the next
// normal component. Normalising (normalize, join) counts that backslash as a
// separator and adds none; resolving adds one after anything but "/".
enum class BackslashBeforeComponent { EndsIt, IsText };

// The walk that normalize, join and resolve share: the root starts the
// result again, "." adds nothing, ".." removes the result's last component
// and a normal component is appended after a separator.
std::string walk_components(std::string_view path, BackslashBeforeComponent backslash) {
    std::string out;
    for (const auto& component : path_components(path)) {
        switch (component.kind) {
            case PathComponentKind::Root:
                out = "/";
                break;
            case PathComponentKind::Current:
                break;
            case PathComponentKind::Parent:
                pop_component(out);
                break;
            case PathComponentKind::Normal: {
                bool separated = backslash == BackslashBeforeComponent::EndsIt
                                     ? ends_with_separator(out)
                                     : out.ends_with('/');
                if (!out.empty() && !separated) out.push_back('/');
                out.append(component.text);
                break;
            }
        }
    }
    return out;
}

}  // namespace

std::vector<PathComponent> path_components(std::string_view path) {
    std::vector<PathComponent> components;
    size_t pos = 0;
    bool rooted = !path.empty() && path.front() == '/';
    if (rooted) {
        components.push_back({PathComponentKind::Root, path.substr(0, 1)});
        pos = 1;
    }
    while (pos <= path.size()) {
        size_t end = path.find('/', pos);
        if (end == std::string_view::npos) end = path.size();
        auto piece = path.substr(pos, end - pos);
        if (piece == "..") {
            components.push_back({PathComponentKind::Parent, piece});
        } else if (piece == ".") {
            // "." counts only as the very first component of a relative path;
            // anywhere else it names nothing new.
            if (pos == 0 && !rooted) components.push_back({PathComponentKind::Current, piece});
        } else if (!piece.empty()) {
            components.push_back({PathComponentKind::Normal, piece});
        }
        pos = end + 1;
    }
    return components;
}

std::optional<std::string_view> path_parent(std::string_view path) {
    auto components = path_components(path);
    if (components.empty() || components.back().kind == PathComponentKind::Root)
        return std::nullopt;
    if (components.size() == 1) return path.substr(0, 0);
    const auto& previous = components[components.size() - 2];
    size_t end = static_cast<size_t>(previous.text.data() - path.data()) + previous.text.size();
    return path.substr(0, end);
}

std::optional<std::string_view> path_file_name(std::string_view path) {
    auto components = path_components(path);
    if (components.empty() || components.back().kind != PathComponentKind::Normal)
        return std::nullopt;
    return components.back().text;
}

std::optional<std::string_view> file_name_extension(std::string_view file_name) {
    size_t dot = file_name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return std::nullopt;
    return file_name.substr(dot + 1);
}

std::string push_path(std::string base, std::string_view path) {
    if (path_is_absolute(path)) return std::string(path);
    if (!base.empty() && base.back() != '/') base.push_back('/');
    base.append(path);
    return base;
}

std::string normalize_components(std::string_view path) {
    return walk_components(path, BackslashBeforeComponent::EndsIt);
}

std::string normalize_path(std::string_view path) {
    auto out = normalize_components(path);
    if (out.empty() && path == "..") return "..";
    if (out.empty() && path == ".") return ".";
    if (ends_with_separator(path)) {
        // The trailing separator of the input is kept, but it must neither
        // double the root ("/" stays "/") nor turn a relative path that
        // normalised to nothing into the root ("./" stays "./").
        if (out.empty())
            out = "./";
        else if (out.back() != '/')
            out.push_back('/');
    }
    return out;
}

std::string join_paths(const std::vector<std::string>& paths) {
    std::string joined;
    for (const auto& element : paths) {
        joined.append(element);
        if (!element.empty() && !ends_with_separator(element)) joined.push_back('/');
    }
    auto out = normalize_components(joined);
    return out.empty() ? "." : out;
}

std::string resolve_paths(std::string_view working_dir, const std::vector<std::string>& paths) {
    std::string combined(working_dir);
    for (const auto& element : paths) combined = push_path(std::move(combined), element);

    return walk_components(combined, BackslashBeforeComponent::IsText);
}

Result<std::string> path_dirname(std::string_view path) {
    auto parent = path_parent(path);
    if (!parent) return make_error("path does not have a parent");
    return std::string(*parent);
}

Result<std::string> path_extname(std::string_view path) {
    auto name = path_file_name(path);
    if (!name) return make_error("path does not have an extension");
    auto extension = file_name_extension(*name);
    if (!extension) return make_error("path does not have an extension");
    return std::string(*extension);
}

Result<std::string> path_basename(std::string_view path, std::optional<std::string_view> ext) {
    auto name = path_file_name(path);
    if (!name) return make_error("path does not have a basename");
    if (ext && name->ends_with(*ext)) name->remove_suffix(ext->size());
    return std::string(*name);
}

bool path_is_absolute(std::string_view path) { return !path.empty() && path.front() == '/'; }

}  // namespace orvelin::bridge
