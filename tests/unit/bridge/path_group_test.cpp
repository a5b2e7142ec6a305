/*
 * Runs the path commands the way the bridge does, with JSON arguments in and an encoded answer
 * out. Each test goes through the fixture's ok or error, which call run_command on one group built
 * for macOS, check which kind of answer came back and decode it. The group shares its
 * FixedEnvironment with the fixture, so a test can change the home or working directory after the
 * group exists. Path rules are sampled here; the weight lies on how arguments are read and how
 * failures are worded.
 */
#include "bridge/groups/path_group.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

#include "orvelin_bridge_embedded.h"
#include "unit/bridge/group_fixture.h"

namespace orvelin::bridge {
namespace {

// Knows just HOME and the working directory. Every other question is answered with "unknown", so a
// directory that depends on the executable, such as code 11, cannot be found.
class FixedEnvironment : public Environment {
public:
    std::optional<std::string> variable(std::string_view name) const override {
        if (name == "HOME") return home;
        return std::nullopt;
    }
    std::optional<std::string> account_home() const override { return std::nullopt; }
    std::optional<std::string> user_temp_dir() const override { return std::nullopt; }
    std::optional<std::string> executable_dir() const override { return std::nullopt; }
    std::optional<std::string> existing_directory(const std::string&) const override {
        return std::nullopt;
    }
    std::optional<std::string> read_text_file(const std::string&) const override {
        return std::nullopt;
    }
    Result<std::string> current_dir() const override {
        if (!cwd) return make_error("No such file or directory");
        return *cwd;
    }

    std::optional<std::string> home = "/Users/x";
    std::optional<std::string> cwd = "/Users/x";
};

class PathGroupTest : public ::testing::Test {
protected:
    // Runs one command and returns its answer.
    Answer call(std::string_view command, CallBody body) {
        return testing::run_command(*m_group, command, std::move(body), m_bare.services);
    }
    // A failed expectation does not stop the helper, so an unexpected error is still parsed and
    // returned, and the caller's comparison fails as well. The answer's text is printed to show
    // why.
    Json ok(std::string_view command, Json body) {
        auto answer = call(command, std::move(body));
        EXPECT_FALSE(answer.is_error()) << answer.data();
        return Json::parse(answer.data());
    }
    // Takes a CallBody rather than Json so that a test can also send RawBytes. The error must be a
    // JSON string: get throws for any other type.
    std::string error(std::string_view command, CallBody body) {
        auto answer = call(command, std::move(body));
        EXPECT_TRUE(answer.is_error()) << answer.data();
        return Json::parse(answer.data()).get<std::string>();
    }

    // Must be declared before m_group, because members are initialised in declaration order and
    // the group's initialiser reads this pointer.
    std::shared_ptr<FixedEnvironment> m_environment = std::make_shared<FixedEnvironment>();
    std::unique_ptr<CommandGroup> m_group =
        make_path_group("io.qel.orvelin", DirectoryPlatform::MacOs, m_environment);

private:
    testing::BareServices m_bare;
};

TEST_F(PathGroupTest, IsThePathGroupWithItsPageScript) {
    EXPECT_EQ(m_group->name(), "path");
    EXPECT_EQ(m_group->page_script(), scripts::kPath);
    // A command the group does not have is reported as a null pointer, so a caller has to check
    // before using the result.
    EXPECT_EQ(m_group->find("register_listener"), nullptr);
}

TEST_F(PathGroupTest, ResolveDirectoryAnswersTheDirectoryOrUnknownPath) {
    EXPECT_EQ(ok("resolve_directory", {{"directory", 21}}), "/Users/x");
    EXPECT_EQ(ok("resolve_directory", {{"directory", 21}, {"path", "/tmp"}}), "/tmp");
    // An explicit null path means the same as no path: both give the directory itself.
    EXPECT_EQ(ok("resolve_directory", {{"directory", 21}, {"path", nullptr}}), "/Users/x");
    EXPECT_EQ(ok("resolve_directory", {{"directory", 16}, {"path", "a"}}),
              "/Users/x/Library/Caches/io.qel.orvelin/a");
    // Both codes are valid numbers, so this is a failed lookup and not an argument error: 19 has
    // no directory on macOS, and 11 needs the executable's directory, which the environment does
    // not know.
    EXPECT_EQ(error("resolve_directory", Json{{"directory", 19}}), "unknown path");
    EXPECT_EQ(error("resolve_directory", Json{{"directory", 11}}), "unknown path");
}

TEST_F(PathGroupTest, ResolveDirectoryRejectsCodesThatNameNoDirectory) {
    const std::string prefix = "invalid args `directory` for command `resolve_directory`: ";
    const std::string list =
        ", expected one of: 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, "
        "21, 22, 23";
    EXPECT_EQ(error("resolve_directory", Json{{"directory", 24}}),
              "invalid args `directory` for command `resolve_directory`: invalid value: 24, "
              "expected one of: 1, "
              "2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23");
    EXPECT_EQ(error("resolve_directory", Json{{"directory", 0}}),
              prefix + "invalid value: 0" + list);
    // 65535 is the largest u16, so it passes the integer reader and is refused by the code check,
    // which lists the accepted values. One more, 65536, fails earlier and gets the reader's
    // message without the list.
    EXPECT_EQ(error("resolve_directory", Json{{"directory", 65535}}),
              prefix + "invalid value: 65535" + list);
    // Values that are not u16 get the integer reader's message.
    EXPECT_EQ(error("resolve_directory", Json{{"directory", 65536}}),
              prefix + "invalid value: integer `65536`, expected u16");
    EXPECT_EQ(error("resolve_directory", Json{{"directory", -1}}),
              prefix + "invalid value: integer `-1`, expected u16");
    EXPECT_EQ(error("resolve_directory", Json{{"directory", "21"}}),
              prefix + "invalid type: string \"21\", expected u16");
    EXPECT_EQ(error("resolve_directory", Json::object()),
              prefix + "command resolve_directory missing required key directory");
    // The directory is valid here, so the message must name path as the argument at fault.
    EXPECT_EQ(error("resolve_directory", Json{{"directory", 21}, {"path", 5}}),
              "invalid args `path` for command `resolve_directory`: invalid type: integer `5`, "
              "expected a string");
}

TEST_F(PathGroupTest, ResolveUsesTheWorkingDirectory) {
    // "../b" takes back "a", so /Users/x/a/../b ends as /Users/x/b. In the next call "/etc" is
    // absolute and replaces the working directory.
    EXPECT_EQ(ok("resolve", {{"paths", {"a", "../b"}}}), "/Users/x/b");
    EXPECT_EQ(ok("resolve", {{"paths", {"/etc", "x"}}}), "/etc/x");
    // The group sees the change because it shares this object. Even a plain relative path then
    // fails, with the system's text after the command's own prefix.
    m_environment->cwd.reset();
    EXPECT_EQ(error("resolve", Json{{"paths", {"a"}}}),
              "failed to read current dir: No such file or directory");
}

TEST_F(PathGroupTest, PathArithmeticCommandsAnswerOrFail) {
    EXPECT_EQ(ok("normalize", {{"path", "a/./b/../c"}}), "a/c");
    EXPECT_EQ(ok("join", {{"paths", {"a/", "/b"}}}), "a/b");
    // Joining nothing gives ".", not an empty string or an error.
    EXPECT_EQ(ok("join", {{"paths", Json::array()}}), ".");
    // A single name has an empty parent and still succeeds, while "/" below has no parent at all
    // and fails. Callers can tell the two apart.
    EXPECT_EQ(ok("dirname", {{"path", "a"}}), "");
    EXPECT_EQ(ok("extname", {{"path", "archive.tar.gz"}}), "gz");
    EXPECT_EQ(ok("basename", {{"path", "/a/b.txt"}, {"ext", ".txt"}}), "b");
    EXPECT_EQ(ok("basename", {{"path", "/a/b.txt"}, {"ext", nullptr}}), "b.txt");
    EXPECT_EQ(ok("is_absolute", {{"path", "/a"}}), true);
    EXPECT_EQ(ok("is_absolute", {{"path", "a"}}), false);

    EXPECT_EQ(error("dirname", Json{{"path", "/"}}), "path does not have a parent");
    EXPECT_EQ(error("extname", Json{{"path", ".profile"}}), "path does not have an extension");
    EXPECT_EQ(error("basename", Json{{"path", "/a/.."}}), "path does not have a basename");
}

TEST_F(PathGroupTest, ArgumentsOfTheWrongShapeAreArgumentErrors) {
    EXPECT_EQ(
        error("join", Json{{"paths", "a"}}),
        "invalid args `paths` for command `join`: invalid type: string \"a\", expected a sequence");
    // The elements are checked one by one: the list itself is accepted, and the message describes
    // the 1 inside it, not the sequence.
    EXPECT_EQ(
        error("join", Json{{"paths", {"a", 1}}}),
        "invalid args `paths` for command `join`: invalid type: integer `1`, expected a string");
    EXPECT_EQ(
        error("normalize", Json::object()),
        "invalid args `path` for command `normalize`: command normalize missing required key path");
    EXPECT_EQ(error("basename", Json{{"path", "a"}, {"ext", false}}),
              "invalid args `ext` for command `basename`: invalid type: boolean `false`, expected "
              "a string");
    // A bytes payload has no keys to look up, so it gets its own message instead of the one for a
    // missing key.
    EXPECT_EQ(error("is_absolute", RawBytes{"/a"}),
              "invalid args `path` for command `is_absolute`: command is_absolute expected a value "
              "for key path "
              "but the IPC call used a bytes payload");
}

}  // namespace
}  // namespace orvelin::bridge
