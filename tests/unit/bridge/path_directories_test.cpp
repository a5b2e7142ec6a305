/*
 * Checks where numbered base directories lie on Linux and macOS, and how a path is attached to
 * them. The tests fill a FakeEnvironment with variables, files and existing directories, then ask
 * for directories by code through lookup, often a whole table at a time through expect_table.
 * Because the platform is an argument, both layouts are checked on whichever system runs the
 * tests. The later tests call resolve_directory, which adds a path and turns an unknown directory
 * into an error, and user_dirs_value, which reads one entry from the text of a user-dirs file.
 */
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "bridge/groups/directories.h"

namespace orvelin::bridge {
namespace {

// Ends the application's own directories, codes 13 to 16 on both platforms, as in
// /home/u/.cache/io.qel.orvelin. Code 17 ends with it on macOS but adds /logs after it on Linux.
constexpr std::string_view kIdentifier = "io.qel.orvelin";

// An environment made of plain tables, so no test reads the real one.
class FakeEnvironment : public Environment {
public:
    std::optional<std::string> variable(std::string_view name) const override {
        auto it = vars.find(std::string(name));
        if (it == vars.end()) return std::nullopt;
        return it->second;
    }
    std::optional<std::string> account_home() const override { return account; }
    std::optional<std::string> user_temp_dir() const override { return user_temp; }
    std::optional<std::string> executable_dir() const override { return exe_dir; }
    // Matches the path text exactly, without normalising it. A test must therefore register the
    // same spelling the code under test asks for, ".." included: "/opt/orv/bin/../lib/orvelin" is
    // the key and "/opt/orv/lib/orvelin" the answer. A path that is not in the table counts as a
    // directory that does not exist.
    std::optional<std::string> existing_directory(const std::string& path) const override {
        auto it = dirs.find(path);
        if (it == dirs.end()) return std::nullopt;
        return it->second;
    }
    std::optional<std::string> read_text_file(const std::string& path) const override {
        auto it = files.find(path);
        if (it == files.end()) return std::nullopt;
        return it->second;
    }
    Result<std::string> current_dir() const override {
        if (!cwd) return make_error("No such file or directory");
        return *cwd;
    }

    std::map<std::string, std::string> vars;
    std::optional<std::string> account;
    std::optional<std::string> user_temp;
    std::optional<std::string> exe_dir;
    std::map<std::string, std::string> dirs;  // path as asked -> resolved
    std::map<std::string, std::string> files;
    std::optional<std::string> cwd = "/work";
};

// The code must be one from 1 to 23: the optional is dereferenced without a check, so 0 or 24
// would be undefined behaviour rather than a failed expectation.
std::optional<std::string> lookup(uint16_t code, DirectoryPlatform platform,
                                  const Environment& env) {
    return base_directory(*base_directory_from_code(code), platform, env, kIdentifier);
}

using Table = std::map<uint16_t, std::optional<std::string>>;

// Checks just the codes present in the table, so one left out is not tested at all. To expect that
// a directory is unknown, list its code with std::nullopt.
void expect_table(const Table& expected, DirectoryPlatform platform, const Environment& env) {
    for (const auto& [code, path] : expected)
        EXPECT_EQ(lookup(code, platform, env), path) << "code " << code;
}

// HOME is the one variable set, so the XDG fallbacks apply unless a test adds more. The resource
// directory is found from the executable's directory and needs its entry in dirs.
FakeEnvironment linux_environment() {
    FakeEnvironment env;
    env.vars["HOME"] = "/home/u";
    env.exe_dir = "/opt/orv/bin";
    env.dirs["/opt/orv/bin/../lib/orvelin"] = "/opt/orv/lib/orvelin";
    return env;
}

FakeEnvironment mac_environment() {
    FakeEnvironment env;
    env.vars["HOME"] = "/Users/x";
    env.exe_dir = "/Applications/Orvelin.app/Contents/MacOS";
    // The bundle keeps its resources beside the executable's directory, so the key goes up from
    // MacOS and the resolved answer has no ".." left.
    env.dirs["/Applications/Orvelin.app/Contents/MacOS/../Resources"] =
        "/Applications/Orvelin.app/Contents/Resources";
    return env;
}

TEST(BaseDirectoryCodes, OnlyOneToTwentyThreeNameADirectory) {
    EXPECT_FALSE(base_directory_from_code(0));
    EXPECT_EQ(base_directory_from_code(1), BaseDirectory::Audio);
    EXPECT_EQ(base_directory_from_code(23), BaseDirectory::Template);
    EXPECT_FALSE(base_directory_from_code(24));
    // The text repeats the rejected number and lists the whole accepted range, so adding a code
    // changes this expectation as well as the bounds above.
    EXPECT_EQ(invalid_base_directory_text(24),
              "invalid value: 24, expected one of: 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, "
              "15, 16, "
              "17, 18, 19, 20, 21, 22, 23");
    EXPECT_EQ(directory_platform_for("macos"), DirectoryPlatform::MacOs);
    EXPECT_EQ(directory_platform_for("linux"), DirectoryPlatform::Linux);
}

TEST(MacDirectories, FollowTheLibraryLayoutUnderHome) {
    auto env = mac_environment();
    // Codes 3, 4 and 5 share one directory here, and so do 13, 14 and 15; on Linux 3 and 13 lie
    // apart from the others. Codes 19, 22 and 23 have no place on macOS. Code 12 gives /tmp
    // because neither TMPDIR nor a per-user directory is set.
    expect_table(
        {
            {1, "/Users/x/Music"},
            {2, "/Users/x/Library/Caches"},
            {3, "/Users/x/Library/Application Support"},
            {4, "/Users/x/Library/Application Support"},
            {5, "/Users/x/Library/Application Support"},
            {6, "/Users/x/Documents"},
            {7, "/Users/x/Downloads"},
            {8, "/Users/x/Pictures"},
            {9, "/Users/x/Public"},
            {10, "/Users/x/Movies"},
            {11, "/Applications/Orvelin.app/Contents/Resources"},
            {12, "/tmp"},
            {13, "/Users/x/Library/Application Support/io.qel.orvelin"},
            {14, "/Users/x/Library/Application Support/io.qel.orvelin"},
            {15, "/Users/x/Library/Application Support/io.qel.orvelin"},
            {16, "/Users/x/Library/Caches/io.qel.orvelin"},
            {17, "/Users/x/Library/Logs/io.qel.orvelin"},
            {18, "/Users/x/Desktop"},
            {19, std::nullopt},
            {20, "/Users/x/Library/Fonts"},
            {21, "/Users/x"},
            {22, std::nullopt},
            {23, std::nullopt},
        },
        DirectoryPlatform::MacOs, env);
}

TEST(MacDirectories, TemporaryDirectoryPrefersTmpdirThenThePerUserDirectory) {
    auto env = mac_environment();
    // The trailing slash is part of the expected answer: the temporary directory is returned as it
    // was given, not tidied.
    env.user_temp = "/var/folders/ab/T/";
    EXPECT_EQ(lookup(12, DirectoryPlatform::MacOs, env), "/var/folders/ab/T/");
    env.vars["TMPDIR"] = "/private/tmp/x";
    EXPECT_EQ(lookup(12, DirectoryPlatform::MacOs, env), "/private/tmp/x");
    // An empty TMPDIR would make the answer relative; it counts as unset.
    env.vars["TMPDIR"] = "";
    EXPECT_EQ(lookup(12, DirectoryPlatform::MacOs, env), "/var/folders/ab/T/");
}

TEST(LinuxDirectories, FallBackToTheUsualPlacesUnderHome) {
    auto env = linux_environment();
    // With no XDG variables set, each of these paths except 11, 12 and 22 is built from HOME. Code
    // 22 is unknown because the runtime directory has no fallback under home.
    expect_table(
        {
            {1, "/home/u/Music"},
            {2, "/home/u/.cache"},
            {3, "/home/u/.config"},
            {4, "/home/u/.local/share"},
            {5, "/home/u/.local/share"},
            {6, "/home/u/Documents"},
            {7, "/home/u/Downloads"},
            {8, "/home/u/Pictures"},
            {9, "/home/u/Public"},
            {10, "/home/u/Videos"},
            {11, "/opt/orv/lib/orvelin"},
            {12, "/tmp"},
            {13, "/home/u/.config/io.qel.orvelin"},
            {14, "/home/u/.local/share/io.qel.orvelin"},
            {15, "/home/u/.local/share/io.qel.orvelin"},
            {16, "/home/u/.cache/io.qel.orvelin"},
            {17, "/home/u/.local/share/io.qel.orvelin/logs"},
            {18, "/home/u/Desktop"},
            {19, "/home/u/.local/bin"},
            {20, "/home/u/.local/share/fonts"},
            {21, "/home/u"},
            {22, std::nullopt},
            {23, "/home/u/Templates"},
        },
        DirectoryPlatform::Linux, env);
}

TEST(LinuxDirectories, HonourXdgVariablesAndTheUserDirsFile) {
    auto env = linux_environment();
    env.vars["XDG_CONFIG_HOME"] = "/cfg";
    env.vars["XDG_DATA_HOME"] = "/data";
    env.vars["XDG_CACHE_HOME"] = "/cache";
    env.vars["XDG_BIN_HOME"] = "/bin2";
    env.vars["XDG_RUNTIME_DIR"] = "/run/user/1000";
    env.vars["TMPDIR"] = "/var/tmp";
    // The file is looked for in the configuration directory, so its key follows XDG_CONFIG_HOME:
    // "/cfg" gives "/cfg/user-dirs.dirs". Left under /home/u/.config, it would not be found and
    // the defaults would come back.
    env.files["/cfg/user-dirs.dirs"] =
        "# written by xdg-user-dirs-update\n"
        "XDG_MUSIC_DIR=\"$HOME/Muziek\"\n"
        "XDG_DESKTOP_DIR=\"/srv/desk/\"\n"
        "XDG_TEMPLATES_DIR=\"Templates\"\n"
        "XDG_PUBLICSHARE_DIR=\"$HOME\"\n"
        "XDG_VIDEOS_DIR=\"$HOME/Old\"\n"
        "XDG_VIDEOS_DIR=\"$HOME/Films\"\n";
    // Music expands $HOME to /home/u/Muziek, and the desktop entry loses its trailing slash.
    // Videos is written twice and the later line wins, giving Films. Documents has no line, so it
    // keeps its default under home.
    expect_table(
        {
            {1, "/home/u/Muziek"},
            {2, "/cache"},
            {3, "/cfg"},
            {4, "/data"},
            {6, "/home/u/Documents"},
            {9, "/home/u"},
            {10, "/home/u/Films"},
            {12, "/var/tmp"},
            {13, "/cfg/io.qel.orvelin"},
            {14, "/data/io.qel.orvelin"},
            {16, "/cache/io.qel.orvelin"},
            {17, "/data/io.qel.orvelin/logs"},
            {18, "/srv/desk"},
            {19, "/bin2"},
            {20, "/data/fonts"},
            {22, "/run/user/1000"},
            // A relative entry in the file does not count.
            {23, "/home/u/Templates"},
        },
        DirectoryPlatform::Linux, env);
}

TEST(LinuxDirectories, IgnoreRelativeXdgVariables) {
    auto env = linux_environment();
    for (auto name :
         {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_BIN_HOME", "XDG_RUNTIME_DIR"})
        env.vars[name] = "relative/dir";
    // A trap for code that trusts the relative XDG_CONFIG_HOME: if this file were read, code 1
    // would answer /elsewhere instead of /home/u/Music.
    env.files["relative/dir/user-dirs.dirs"] = "XDG_MUSIC_DIR=\"/elsewhere\"\n";
    expect_table({{1, "/home/u/Music"},
                  {2, "/home/u/.cache"},
                  {3, "/home/u/.config"},
                  {4, "/home/u/.local/share"},
                  {19, "/home/u/.local/bin"},
                  {22, std::nullopt}},
                 DirectoryPlatform::Linux, env);
}

TEST(HomeDirectory, ComesFromHomeThenTheAccountRecord) {
    for (auto platform : {DirectoryPlatform::Linux, DirectoryPlatform::MacOs}) {
        FakeEnvironment env;
        env.account = "/home/acct";
        EXPECT_EQ(lookup(21, platform, env), "/home/acct");
        // An empty HOME counts as unset, so the account record still answers. Taken literally, it
        // would yield an empty home directory.
        env.vars["HOME"] = "";
        EXPECT_EQ(lookup(21, platform, env), "/home/acct");
        env.vars["HOME"] = "/home/env";
        EXPECT_EQ(lookup(21, platform, env), "/home/env");
    }
}

TEST(HomeDirectory, WhenUnknownEveryDirectoryUnderItIsUnknown) {
    // Neither HOME nor an account record is set, so there is nothing to build on. The temporary
    // directory is the exception, as its last fallback is the fixed /tmp.
    FakeEnvironment env;
    for (auto platform : {DirectoryPlatform::Linux, DirectoryPlatform::MacOs}) {
        for (uint16_t code : {1, 2, 3, 6, 13, 16, 17, 18, 20, 21})
            EXPECT_EQ(lookup(code, platform, env), std::nullopt) << "code " << code;
        EXPECT_EQ(lookup(12, platform, env), "/tmp");
    }
    // XDG variables do not need the home directory.
    env.vars["XDG_CONFIG_HOME"] = "/cfg";
    EXPECT_EQ(lookup(13, DirectoryPlatform::Linux, env), "/cfg/io.qel.orvelin");
    EXPECT_EQ(lookup(1, DirectoryPlatform::Linux, env), std::nullopt);
}

TEST(ResourceDirectory, IsUnknownWhenAbsent) {
    for (auto platform : {DirectoryPlatform::Linux, DirectoryPlatform::MacOs}) {
        // The Linux fixture serves both platforms here because its entries in dirs are cleared at
        // once. First the executable's directory is known but no resource directory exists beside
        // it; then the executable's directory is unknown too.
        auto env = linux_environment();
        env.dirs.clear();
        EXPECT_EQ(lookup(11, platform, env), std::nullopt);
        // A path does not rescue an unknown base: the missing directory becomes an error instead
        // of the bare "x".
        auto result = resolve_directory(BaseDirectory::Resource, "x", platform, env, kIdentifier);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().text, "unknown path");
        env.exe_dir.reset();
        EXPECT_EQ(lookup(11, platform, env), std::nullopt);
    }
}

TEST(ResolveDirectory, AppendsThePathAsResolveDoes) {
    auto env = linux_environment();
    struct Case {
        BaseDirectory directory;
        std::optional<std::string> path;
        std::string expected;
    };
    // A missing path gives the base itself, and an absolute one replaces it. Dots are kept as
    // written, so "../x/./y" becomes "/home/u/../x/./y"; nothing is normalised on this route.
    const std::vector<Case> cases = {
        {BaseDirectory::Home, std::nullopt, "/home/u"},
        {BaseDirectory::Home, "/tmp", "/tmp"},
        {BaseDirectory::Home, "../x/./y", "/home/u/../x/./y"},
        {BaseDirectory::AppData, "db/main.sqlite",
         "/home/u/.local/share/io.qel.orvelin/db/main.sqlite"},
    };
    for (const auto& c : cases) {
        std::optional<std::string_view> path;
        // The view points into the string held by cases, which outlives the call; a view of a
        // temporary copy would dangle.
        if (c.path) path = *c.path;
        auto result =
            resolve_directory(c.directory, path, DirectoryPlatform::Linux, env, kIdentifier);
        ASSERT_TRUE(result) << c.expected;
        EXPECT_EQ(*result, c.expected);
    }
    // Runtime is unknown on Linux without XDG_RUNTIME_DIR, which this environment does not set.
    auto unknown =
        resolve_directory(BaseDirectory::Runtime, "x", DirectoryPlatform::Linux, env, kIdentifier);
    ASSERT_FALSE(unknown);
    EXPECT_EQ(unknown.error().text, "unknown path");
}

TEST(ResolveDirectory, KeepsResourcePathsInsideTheResourceDirectory) {
    // For resources, ".." becomes the plain name _up_, a leading root becomes _root_, and "."
    // disappears. An _up_ does not cancel the name before it: "a/../../b" gives "/a/_up_/_up_/b",
    // not "/_up_/b". An absolute path therefore cannot replace the base, as it does for other
    // directories.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"../data/x.json", "/_up_/data/x.json"},
        {"/etc/hosts", "/_root_/etc/hosts"},
        {"./a/./b", "/a/b"},
        {"a/../../b", "/a/_up_/_up_/b"},
        {"//..//", "/_root_/_up_"},
    };
    for (auto [platform, env] : {std::pair{DirectoryPlatform::Linux, linux_environment()},
                                 std::pair{DirectoryPlatform::MacOs, mac_environment()}}) {
        // The base is looked up rather than written out, so one table of suffixes serves both
        // platforms.
        auto base = lookup(11, platform, env);
        ASSERT_TRUE(base);
        for (const auto& [path, suffix] : cases) {
            auto result =
                resolve_directory(BaseDirectory::Resource, path, platform, env, kIdentifier);
            ASSERT_TRUE(result) << path;
            EXPECT_EQ(*result, *base + suffix) << path;
        }
    }
}

TEST(UserDirsValue, ReadsTheFileAsTheShellWould) {
    const std::optional<std::string> home = "/home/u";
    // Covers an indented comment, spaces around "=", escaped quotes, a CRLF ending, an unquoted
    // value that stops at the first space, and a name with no "=" at all.
    const std::string text =
        "  # comment XDG_MUSIC_DIR=\"/no\"\n"
        "\n"
        "XDG_MUSIC_DIR = \"$HOME/My \\\"Music\\\"\"\r\n"
        "XDG_DOWNLOAD_DIR=/plain/path trailing\n"
        "XDG_PICTURES_DIR=\"$HOMEPICS\"\n"
        "XDG_DESKTOP_DIR\n"
        "XDG_VIDEOS_DIR=\"/\"\n";
    EXPECT_EQ(user_dirs_value(text, "XDG_MUSIC_DIR", home), "/home/u/My \"Music\"");
    EXPECT_EQ(user_dirs_value(text, "XDG_DOWNLOAD_DIR", home), "/plain/path");
    // HOMEPICS is a different variable that merely starts with HOME. Replacing the prefix would
    // give /home/uPICS, so the entry is dropped instead.
    EXPECT_EQ(user_dirs_value(text, "XDG_PICTURES_DIR", home), std::nullopt);
    EXPECT_EQ(user_dirs_value(text, "XDG_DESKTOP_DIR", home), std::nullopt);
    // The trailing slash is normally cut, but here it is the whole path; cutting it would leave an
    // empty string.
    EXPECT_EQ(user_dirs_value(text, "XDG_VIDEOS_DIR", home), "/");
    // An entry that needs $HOME is unknown when there is no home, rather than expanded with an
    // empty one.
    EXPECT_EQ(user_dirs_value(text, "XDG_MUSIC_DIR", std::nullopt), std::nullopt);
}

}  // namespace
}  // namespace orvelin::bridge
