/*
 * Maps base directory kinds to paths on macOS and Linux, and joins a caller's relative path onto
 * the result. Environment variables, the account record and file system lookups go through the
 * Environment interface, so the mapping itself makes no system calls; SystemEnvironment is the
 * implementation that does. A missing piece, such as an unknown home, travels as an empty optional
 * through the joins and becomes the "unknown path" error only in resolve_directory. On Linux, the
 * user's media and document folders come from user-dirs.dirs before the conventional names under
 * home are tried.
 */
#include "bridge/groups/directories.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <vector>

#include "bridge/groups/path_ops.h"

namespace orvelin::bridge {

namespace {

// The user-dirs file is a few hundred bytes; anything far larger is not one.
constexpr std::streamsize kMaxUserDirsFileSize = 64 * 1024;

// Both are relative to the directory of the executable, not to the working directory.
constexpr std::string_view kMacResourceDir = "../Resources";
constexpr std::string_view kLinuxResourceDir = "../lib/orvelin";

std::string append(std::string base, std::string_view relative) {
    return push_path(std::move(base), relative);
}

// Passing a missing base through lets lookups be chained without a check at each step: with no
// home, every directory built from it is missing too.
std::optional<std::string> append(const std::optional<std::string>& base,
                                  std::string_view relative) {
    if (!base) return std::nullopt;
    return append(*base, relative);
}

// The carriage return counts as blank so that lines ending in CRLF parse like plain ones. The
// result is a view into the caller's text.
std::string_view trim(std::string_view text) {
    const char* blanks = " \t\r";
    auto first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    auto last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

// A value as the shell would read it: double-quoted with backslash escapes,
// or bare up to the first blank.
std::string unquote(std::string_view value) {
    std::string out;
    // Without quotes, backslashes are kept as they are. When no blank is found, the end is npos
    // and substr takes the whole value.
    if (value.empty() || value.front() != '"') {
        auto end = value.find_first_of(" \t");
        return std::string(value.substr(0, end));
    }
    for (size_t i = 1; i < value.size(); ++i) {
        char c = value[i];
        if (c == '"') break;
        // The character after a backslash is taken literally, so an escaped quote does not end the
        // value. A backslash at the very end has nothing to escape and is kept.
        if (c == '\\' && i + 1 < value.size()) c = value[++i];
        out.push_back(c);
    }
    return out;
}

// An XDG base-directory variable counts only when it holds an absolute path.
std::optional<std::string> xdg_variable(const Environment& env, std::string_view name) {
    auto value = env.variable(name);
    if (!value || !path_is_absolute(*value)) return std::nullopt;
    return value;
}

// A relative or empty variable is treated as unset and gives way to the folder under home; the
// result is missing only when home is missing as well.
std::optional<std::string> xdg_or_home(const Environment& env, std::string_view name,
                                       const std::optional<std::string>& home,
                                       std::string_view under_home) {
    if (auto value = xdg_variable(env, name)) return value;
    return append(home, under_home);
}

std::optional<std::string> temp_directory(const Environment& env) {
    // An empty TMPDIR would make every answer relative to wherever the
    // process happens to run, so it counts as unset.
    if (auto value = env.variable("TMPDIR"); value && !value->empty()) return value;
    if (auto value = env.user_temp_dir(); value && !value->empty()) return value;
    // This last resort means a temporary directory is always returned.
    return std::string("/tmp");
}

// The directory must exist, otherwise there is no answer. With the system environment the ".." is
// resolved away: an executable in /opt/x/bin leads to /opt/x/lib/orvelin if no symbolic links are
// involved.
std::optional<std::string> resource_directory(const Environment& env, std::string_view relative) {
    auto dir = env.executable_dir();
    if (!dir) return std::nullopt;
    return env.existing_directory(append(*dir, relative));
}

std::optional<std::string> with_identifier(const std::optional<std::string>& base,
                                           std::string_view identifier) {
    return append(base, identifier);
}

std::optional<std::string> mac_directory(BaseDirectory directory, const Environment& env,
                                         std::string_view identifier) {
    auto home = home_directory(env);
    auto support = append(home, "Library/Application Support");
    auto caches = append(home, "Library/Caches");
    switch (directory) {
        case BaseDirectory::Audio:
            return append(home, "Music");
        case BaseDirectory::Cache:
            return caches;
        // These three kinds share one directory here, as do their App counterparts below, so files
        // stored under different kinds can collide by name.
        case BaseDirectory::Config:
        case BaseDirectory::Data:
        case BaseDirectory::LocalData:
            return support;
        case BaseDirectory::Document:
            return append(home, "Documents");
        case BaseDirectory::Download:
            return append(home, "Downloads");
        case BaseDirectory::Picture:
            return append(home, "Pictures");
        case BaseDirectory::Public:
            return append(home, "Public");
        case BaseDirectory::Video:
            return append(home, "Movies");
        case BaseDirectory::Resource:
            return resource_directory(env, kMacResourceDir);
        case BaseDirectory::Temp:
            return temp_directory(env);
        case BaseDirectory::AppConfig:
        case BaseDirectory::AppData:
        case BaseDirectory::AppLocalData:
            return with_identifier(support, identifier);
        case BaseDirectory::AppCache:
            return with_identifier(caches, identifier);
        case BaseDirectory::AppLog:
            return with_identifier(append(home, "Library/Logs"), identifier);
        case BaseDirectory::Desktop:
            return append(home, "Desktop");
        case BaseDirectory::Font:
            return append(home, "Library/Fonts");
        case BaseDirectory::Home:
            return home;
        // These kinds have no macOS location, so resolve_directory reports them as "unknown path".
        case BaseDirectory::Executable:
        case BaseDirectory::Runtime:
        case BaseDirectory::Template:
            return std::nullopt;
    }
    return std::nullopt;
}

// The home, config, data and cache paths are worked out for every request, but user-dirs.dirs is
// read only when the requested kind calls user_dir.
std::optional<std::string> linux_directory(BaseDirectory directory, const Environment& env,
                                           std::string_view identifier) {
    auto home = home_directory(env);
    auto config = xdg_or_home(env, "XDG_CONFIG_HOME", home, ".config");
    auto data = xdg_or_home(env, "XDG_DATA_HOME", home, ".local/share");
    auto cache = xdg_or_home(env, "XDG_CACHE_HOME", home, ".cache");

    // A user directory from user-dirs.dirs, else its usual place under home.
    auto user_dir = [&](std::string_view key,
                        std::string_view fallback) -> std::optional<std::string> {
        // A missing file, a missing key or an unusable value all fall through to the conventional
        // folder under home.
        if (config) {
            if (auto text = env.read_text_file(append(*config, "user-dirs.dirs")))
                if (auto value = user_dirs_value(*text, key, home)) return value;
        }
        return append(home, fallback);
    };

    switch (directory) {
        case BaseDirectory::Audio:
            return user_dir("XDG_MUSIC_DIR", "Music");
        case BaseDirectory::Cache:
            return cache;
        case BaseDirectory::Config:
            return config;
        case BaseDirectory::Data:
        case BaseDirectory::LocalData:
            return data;
        case BaseDirectory::Document:
            return user_dir("XDG_DOCUMENTS_DIR", "Documents");
        case BaseDirectory::Download:
            return user_dir("XDG_DOWNLOAD_DIR", "Downloads");
        case BaseDirectory::Picture:
            return user_dir("XDG_PICTURES_DIR", "Pictures");
        case BaseDirectory::Public:
            return user_dir("XDG_PUBLICSHARE_DIR", "Public");
        case BaseDirectory::Video:
            return user_dir("XDG_VIDEOS_DIR", "Videos");
        case BaseDirectory::Resource:
            return resource_directory(env, kLinuxResourceDir);
        case BaseDirectory::Temp:
            return temp_directory(env);
        case BaseDirectory::AppConfig:
            return with_identifier(config, identifier);
        case BaseDirectory::AppData:
        case BaseDirectory::AppLocalData:
            return with_identifier(data, identifier);
        case BaseDirectory::AppCache:
            return with_identifier(cache, identifier);
        // Logs sit inside the application's data directory: with home /home/u, no XDG_DATA_HOME
        // and the identifier com.example.app, this is /home/u/.local/share/com.example.app/logs.
        case BaseDirectory::AppLog:
            return append(with_identifier(data, identifier), "logs");
        case BaseDirectory::Desktop:
            return user_dir("XDG_DESKTOP_DIR", "Desktop");
        case BaseDirectory::Executable:
            return xdg_or_home(env, "XDG_BIN_HOME", home, ".local/bin");
        case BaseDirectory::Font:
            return append(data, "fonts");
        case BaseDirectory::Home:
            return home;
        // There is no fallback under home for this one: without an absolute XDG_RUNTIME_DIR the
        // directory is unknown.
        case BaseDirectory::Runtime:
            return xdg_variable(env, "XDG_RUNTIME_DIR");
        case BaseDirectory::Template:
            return user_dir("XDG_TEMPLATES_DIR", "Templates");
    }
    return std::nullopt;
}

// Answers from the running process and its system. The executable's directory is fixed at
// construction, while variables, files and the working directory are looked up on each call.
class SystemEnvironment final : public Environment {
public:
    explicit SystemEnvironment(const std::optional<std::string>& executable_path)
        : m_executable_dir(parent_of(executable_path)) {}

    std::optional<std::string> variable(std::string_view name) const override {
        // getenv needs a terminated string, which a view does not guarantee. The result is copied
        // because a later change to the environment may invalidate the pointer.
        const char* value = std::getenv(std::string(name).c_str());
        if (!value) return std::nullopt;
        return std::string(value);
    }

    std::optional<std::string> account_home() const override {
        long suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
        // sysconf returns -1 when it has no suggestion, so 1024 bytes is the starting size then.
        std::vector<char> buffer(suggested > 0 ? static_cast<size_t>(suggested) : 1024);
        for (;;) {
            passwd record{};
            passwd* found = nullptr;
            int rc = getpwuid_r(getuid(), &record, buffer.data(), buffer.size(), &found);
            // ERANGE means the record did not fit. The buffer doubles until it has reached 1 MiB,
            // after which the error counts as no answer.
            if (rc == ERANGE && buffer.size() < (1u << 20)) {
                buffer.resize(buffer.size() * 2);
                continue;
            }
            // A return code of zero with a null result means that the user has no account record.
            // The directory text lives in the buffer, so it is copied out before the buffer goes.
            if (rc != 0 || !found || !found->pw_dir || !*found->pw_dir) return std::nullopt;
            return std::string(found->pw_dir);
        }
    }

    // Only macOS has a per-user temporary directory apart from TMPDIR.
    std::optional<std::string> user_temp_dir() const override { return std::nullopt; }

    std::optional<std::string> executable_dir() const override { return m_executable_dir; }

    std::optional<std::string> existing_directory(const std::string& path) const override {
        // Given a null buffer, realpath allocates the result with malloc, so it is released with
        // free once copied. It fails when the path does not exist.
        char* resolved = realpath(path.c_str(), nullptr);
        if (!resolved) return std::nullopt;
        std::string out(resolved);
        std::free(resolved);
        struct stat info {};
        // realpath also accepts ordinary files, so the type has to be checked separately.
        if (stat(out.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return std::nullopt;
        return out;
    }

    std::optional<std::string> read_text_file(const std::string& path) const override {
        std::ifstream file(path, std::ios::binary);
        if (!file) return std::nullopt;
        // At most 64 KiB is read, and anything beyond that is left out of the text.
        std::string text(static_cast<size_t>(kMaxUserDirsFileSize), '\0');
        file.read(text.data(), kMaxUserDirsFileSize);
        // Reading a shorter file to its end sets the eof and fail bits but not the bad bit, so
        // only a real read error is rejected here. The text is then cut to the count actually
        // read.
        if (file.bad()) return std::nullopt;
        text.resize(static_cast<size_t>(file.gcount()));
        return text;
    }

    Result<std::string> current_dir() const override {
        std::vector<char> buffer(PATH_MAX);
        for (;;) {
            if (getcwd(buffer.data(), buffer.size())) return std::string(buffer.data());
            // Only a buffer that is too small is worth another try, up to 1 MiB; other failures,
            // such as a removed working directory, are reported at once with the system's text.
            if (errno != ERANGE || buffer.size() >= (1u << 20))
                return make_error(std::strerror(errno));
            buffer.resize(buffer.size() * 2);
        }
    }

private:
    static std::optional<std::string> parent_of(const std::optional<std::string>& executable) {
        if (!executable) return std::nullopt;
        auto parent = path_parent(*executable);
        // An empty parent would turn the resource path into one relative to the working directory,
        // so it counts as unknown.
        if (!parent || parent->empty()) return std::nullopt;
        return std::string(*parent);
    }

    std::optional<std::string> m_executable_dir;
};

}  // namespace

std::optional<BaseDirectory> base_directory_from_code(uint64_t code) {
    // The check comes before the cast and on the full 64-bit value, so a large code cannot wrap
    // into the valid range.
    if (code < kFirstBaseDirectory || code > kLastBaseDirectory) return std::nullopt;
    return static_cast<BaseDirectory>(code);
}

std::string invalid_base_directory_text(uint64_t code) {
    std::string text = "invalid value: " + std::to_string(code) + ", expected one of: ";
    for (uint16_t n = kFirstBaseDirectory; n <= kLastBaseDirectory; ++n) {
        if (n != kFirstBaseDirectory) text += ", ";
        text += std::to_string(n);
    }
    return text;
}

// Every name other than "macos" gets the Linux layout.
DirectoryPlatform directory_platform_for(std::string_view os_name) {
    return os_name == "macos" ? DirectoryPlatform::MacOs : DirectoryPlatform::Linux;
}

std::shared_ptr<const Environment> system_environment(std::optional<std::string> executable_path) {
    return std::make_shared<const SystemEnvironment>(executable_path);
}

// An empty HOME counts as unset, and the account record is asked instead.
std::optional<std::string> home_directory(const Environment& env) {
    if (auto home = env.variable("HOME"); home && !home->empty()) return home;
    return env.account_home();
}

std::optional<std::string> base_directory(BaseDirectory directory, DirectoryPlatform platform,
                                          const Environment& env, std::string_view identifier) {
    switch (platform) {
        case DirectoryPlatform::MacOs:
            return mac_directory(directory, env, identifier);
        case DirectoryPlatform::Linux:
            return linux_directory(directory, env, identifier);
    }
    return std::nullopt;
}

// Rewrites the path so that it holds no root or parent steps: "../a/./b" becomes "_up_/a/b" and
// "/etc/x" becomes "_root_/etc/x". Resources therefore have to be stored under these substitute
// names to be found.
std::string confine_resource_path(std::string_view path) {
    std::string out;
    auto add = [&](std::string_view part) {
        if (!out.empty()) out.push_back('/');
        out.append(part);
    };
    for (const auto& component : path_components(path)) {
        switch (component.kind) {
            case PathComponentKind::Root:
                add("_root_");
                break;
            case PathComponentKind::Current:
                break;
            case PathComponentKind::Parent:
                add("_up_");
                break;
            case PathComponentKind::Normal:
                add(component.text);
                break;
        }
    }
    return out;
}

Result<std::string> resolve_directory(BaseDirectory directory, std::optional<std::string_view> path,
                                      DirectoryPlatform platform, const Environment& env,
                                      std::string_view identifier) {
    auto base = base_directory(directory, platform, env, identifier);
    if (!base) return make_error("unknown path");
    // With no path given, the base is returned as it is, without a join.
    if (!path) return *base;
    // Only resource paths are rewritten; for the other kinds the caller's path is joined as given.
    if (directory == BaseDirectory::Resource)
        return push_path(std::move(*base), confine_resource_path(*path));
    return push_path(std::move(*base), *path);
}

// For the key XDG_MUSIC_DIR and home /home/u, the line XDG_MUSIC_DIR="$HOME/Tunes/" gives
// /home/u/Tunes. Unusable lines are skipped and do not clear a value found earlier.
std::optional<std::string> user_dirs_value(std::string_view file_text, std::string_view key,
                                           const std::optional<std::string>& home) {
    std::optional<std::string> found;
    size_t pos = 0;
    // A last line without a newline is still read: its end is set to the text size, and the next
    // position then lies past it and ends the loop.
    while (pos <= file_text.size()) {
        size_t end = file_text.find('\n', pos);
        if (end == std::string_view::npos) end = file_text.size();
        auto line = trim(file_text.substr(pos, end - pos));
        pos = end + 1;
        if (line.empty() || line.front() == '#') continue;
        auto equals = line.find('=');
        if (equals == std::string_view::npos || trim(line.substr(0, equals)) != key) continue;

        auto value = unquote(trim(line.substr(equals + 1)));
        std::optional<std::string> path;
        // Only $HOME as a whole first component is expanded, and substr(5) drops those five
        // characters. Other variables stay unexpanded, so such a value is not absolute and is
        // skipped.
        if (value == "$HOME" || value.starts_with("$HOME/")) {
            if (home) path = *home + value.substr(5);
        } else if (path_is_absolute(value)) {
            path = value;
        }
        // Checked again after expansion, because home itself may be missing or relative.
        if (!path || !path_is_absolute(*path)) continue;
        while (path->size() > 1 && path->back() == '/') path->pop_back();
        // The last assignment wins, as when the shell sources the file.
        found = std::move(path);
    }
    return found;
}

}  // namespace orvelin::bridge
