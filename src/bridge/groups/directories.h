#pragma once

// The base directories that resolve_directory names by number, for each
// platform's conventions. The table is chosen by a value, so both are
// testable anywhere; what they read of the system comes through an
// injectable Environment.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace orvelin::bridge {

// The codes the page sends as "directory".
enum class BaseDirectory : uint16_t {
    Audio = 1,
    Cache = 2,
    Config = 3,
    Data = 4,
    LocalData = 5,
    Document = 6,
    Download = 7,
    Picture = 8,
    Public = 9,
    Video = 10,
    Resource = 11,
    Temp = 12,
    AppConfig = 13,
    AppData = 14,
    AppLocalData = 15,
    AppCache = 16,
    AppLog = 17,
    Desktop = 18,
    Executable = 19,
    Font = 20,
    Home = 21,
    Runtime = 22,
    Template = 23,
};

inline constexpr uint16_t kFirstBaseDirectory = 1;
inline constexpr uint16_t kLastBaseDirectory = 23;

// The code as a BaseDirectory, or nothing when it names none.
std::optional<BaseDirectory> base_directory_from_code(uint64_t code);

// "invalid value: <code>, expected one of: 1, 2, ..., 23"
std::string invalid_base_directory_text(uint64_t code);

enum class DirectoryPlatform { Linux, MacOs };

// The table for an operating-system name as page scripts see it ("macos",
// "linux"); anything but "macos" uses the Linux conventions.
DirectoryPlatform directory_platform_for(std::string_view os_name);

// What the directory tables and the resolve command read of the system.
class Environment {
public:
    virtual ~Environment() = default;

    // An environment variable; nothing when unset.
    virtual std::optional<std::string> variable(std::string_view name) const = 0;
    // The home directory of the user's account record.
    virtual std::optional<std::string> account_home() const = 0;
    // The system's per-user temporary directory, where the system has one.
    virtual std::optional<std::string> user_temp_dir() const = 0;
    // The directory of the program's executable as found at start.
    virtual std::optional<std::string> executable_dir() const = 0;
    // `path` with links and ".." resolved, when it names an existing directory.
    virtual std::optional<std::string> existing_directory(const std::string& path) const = 0;
    // The contents of a small text file; nothing when it cannot be read.
    virtual std::optional<std::string> read_text_file(const std::string& path) const = 0;
    // The process's working directory; the error holds the system's text.
    virtual Result<std::string> current_dir() const = 0;
};

// The running process's environment. The executable's path is the back
// end's to tell (shell::Platform::executable_path): each system names it its
// own way.
std::shared_ptr<const Environment> system_environment(std::optional<std::string> executable_path);

// The user's home: HOME when set and not empty, else the account record.
std::optional<std::string> home_directory(const Environment& env);

// The base directory for a code, or nothing when the system has none.
std::optional<std::string> base_directory(BaseDirectory directory, DirectoryPlatform platform,
                                          const Environment& env, std::string_view identifier);

// The resource-directory form of a page path: the root becomes "_root_",
// each ".." "_up_", "." components are dropped, so the result cannot leave
// the resource directory.
std::string confine_resource_path(std::string_view path);

// The resolve_directory command: the base directory, joined with `path` when
// given. The error is "unknown path".
Result<std::string> resolve_directory(BaseDirectory directory, std::optional<std::string_view> path,
                                      DirectoryPlatform platform, const Environment& env,
                                      std::string_view identifier);

// One value of an XDG user-dirs file ("XDG_MUSIC_DIR" and the like), with a
// leading "$HOME" replaced by `home`. Only absolute results count.
std::optional<std::string> user_dirs_value(std::string_view file_text, std::string_view key,
                                           const std::optional<std::string>& home);

}  // namespace orvelin::bridge
