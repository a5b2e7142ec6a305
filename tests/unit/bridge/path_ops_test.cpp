/*
 * Pins down the path arithmetic, which works on text and a given working directory. Splitting into
 * components comes first, since its rules for repeated slashes, "." and ".." explain many of the
 * later results. The normalise, join and resolve tests then show where the three differ on empty
 * input, trailing slashes and absolute elements. The last tests cover the functions that take a
 * path apart, where an empty answer and a failure mean different things.
 */
#include "bridge/groups/path_ops.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace orvelin::bridge {
namespace {

using Paths = std::vector<std::string>;

TEST(PathComponents, ClassifiesEachPartOfAPath) {
    struct Case {
        std::string path;
        std::vector<std::pair<PathComponentKind, std::string>> expected;
    };
    using K = PathComponentKind;
    // Repeated and trailing slashes produce no components, and ".." is reported, never applied. A
    // backslash is an ordinary character, so "a\\b" is one name, and "..." is a name too.
    const std::vector<Case> cases = {
        {"", {}},
        {"/", {{K::Root, "/"}}},
        {"//a//b/", {{K::Root, "/"}, {K::Normal, "a"}, {K::Normal, "b"}}},
        // "." counts only at the start of a relative path.
        {"./a/./b/.", {{K::Current, "."}, {K::Normal, "a"}, {K::Normal, "b"}}},
        {"/./a", {{K::Root, "/"}, {K::Normal, "a"}}},
        {"a/../..", {{K::Normal, "a"}, {K::Parent, ".."}, {K::Parent, ".."}}},
        {"a\\b/...", {{K::Normal, "a\\b"}, {K::Normal, "..."}}},
    };
    for (const auto& c : cases) {
        std::vector<std::pair<PathComponentKind, std::string>> got;
        // The text is copied into a string so that the pairs have the same type as the expected
        // ones and can be compared directly.
        for (const auto& component : path_components(c.path))
            got.emplace_back(component.kind, std::string(component.text));
        EXPECT_EQ(got, c.expected) << "path \"" << c.path << "\"";
    }
}

TEST(NormalizePath, FollowsTheComponentRules) {
    // A ".." with nothing before it is dropped when more follows, so "../a" gives "a", yet a lone
    // ".." stays. Under a root it stops at the root: "/a/../.." is "/". A trailing slash on the
    // input is kept.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"a/./b/../c", "a/c"},
        {"../a", "a"},
        {"a/b/", "a/b/"},
        {"..", ".."},
        {".", "."},
        {"../..", ""},
        {"", ""},
        {"/a/../..", "/"},
        {"//a//b", "/a/b"},
        {"/a/b/", "/a/b/"},
        {"a\\b/../c", "c"},
        // A component after one ending in a backslash gets no "/" of its own,
        // so the two make one component that a ".." removes whole.
        {"a\\/b", "a\\b"},
        {"a\\/", "a\\/"},
        {"/x/c\\/a/..", "/x"},
    };
    for (const auto& [input, expected] : cases)
        EXPECT_EQ(normalize_path(input), expected) << "input \"" << input << "\"";
}

TEST(NormalizePath, TrailingSeparatorNeitherDoublesTheRootNorMakesARelativePathTheRoot) {
    // When the components cancel out but the input ended in a slash, adding that slash to an empty
    // result would give "/", the root. "a/../" therefore becomes "./" and stays relative.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/", "/"}, {"//", "/"}, {"/../", "/"}, {"./", "./"}, {"../", "./"}, {"a/../", "./"},
    };
    for (const auto& [input, expected] : cases)
        EXPECT_EQ(normalize_path(input), expected) << "input \"" << input << "\"";
}

TEST(JoinPaths, ConcatenatesThenNormalises) {
    // An empty result is written as ".": "a", "..", ".." cancel to nothing. Empty elements add no
    // component, so "a", "", "b" is still "a/b".
    const std::vector<std::pair<Paths, std::string>> cases = {
        {{"a", "b"}, "a/b"},
        {{"a/", "/b"}, "a/b"},
        {{}, "."},
        {{""}, "."},
        {{"/", "a"}, "/a"},
        {{"..", "a"}, "a"},
        {{"a", "", "b"}, "a/b"},
        {{"a", "..", ".."}, "."},
        {{"/", ".."}, "/"},
        {{"a/b", "../c/"}, "a/c"},
        // An absolute element in the middle does not replace what came before.
        {{"a", "/b", "c"}, "a/b/c"},
    };
    for (const auto& [paths, expected] : cases)
        EXPECT_EQ(join_paths(paths), expected)
            << "first element \"" << (paths.empty() ? "" : paths[0]) << "\"";
}

TEST(ResolvePaths, StartsFromTheWorkingDirectory) {
    // Here an absolute element does replace what came before: "a", "/b", "c" gives /b/c, where
    // join gives a/b/c. Surplus ".." stops at the root, and a trailing slash is dropped, unlike in
    // normalize.
    const std::vector<std::pair<Paths, std::string>> cases = {
        {{"a", "../b"}, "/Users/x/b"},
        {{"/etc", "x"}, "/etc/x"},
        {{}, "/Users/x"},
        {{""}, "/Users/x"},
        {{"../../../.."}, "/"},
        {{"a/./b/"}, "/Users/x/a/b"},
        {{"a", "/b", "c"}, "/b/c"},
        // Unlike normalize, resolve puts a "/" after a backslash, so ".." takes
        // back only what came after it.
        {{"a\\", "b"}, "/Users/x/a\\/b"},
        {{"c\\", "a", ".."}, "/Users/x/c\\"},
    };
    for (const auto& [paths, expected] : cases)
        EXPECT_EQ(resolve_paths("/Users/x", paths), expected);
}

TEST(PathDirname, IsTheParentUnchanged) {
    // The parent is cut from the text without resolving it: "a/.." gives "a", because ".." is
    // treated as a last component like any other, and "./../a" keeps its "./..". A trailing slash
    // or "/." does not count as a component.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/a/b", "/a"}, {"a", ""},       {"/a", "/"},      {"a/b/", "a"},
        {"a//b", "a"},  {"a/./b", "a"},  {"./a", "."},     {"a/..", "a"},
        {".", ""},      {"../a/", ".."}, {"/a/b/.", "/a"}, {"./../a", "./.."},
    };
    for (const auto& [input, expected] : cases) {
        auto parent = path_dirname(input);
        ASSERT_TRUE(parent) << "input \"" << input << "\"";
        EXPECT_EQ(*parent, expected) << "input \"" << input << "\"";
    }
    // The root and the empty path have nothing to cut off, so they fail instead of answering an
    // empty string as "a" does.
    for (std::string input : {"/", "", "//"}) {
        auto parent = path_dirname(input);
        ASSERT_FALSE(parent) << "input \"" << input << "\"";
        EXPECT_EQ(parent.error().text, "path does not have a parent");
    }
}

TEST(PathExtname, TakesTheTextAfterTheLastDotOfTheFileName) {
    // "a." succeeds with an empty extension, which is not the same as having none. In "a.b/." the
    // final "." is ignored, so the file name is "a.b".
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"archive.tar.gz", "gz"}, {"a.", ""},     {"/a/b.txt", "txt"},
        {"dir/file.txt/", "txt"}, {"a.b/.", "b"}, {"..a", "a"},
    };
    for (const auto& [input, expected] : cases) {
        auto extension = path_extname(input);
        ASSERT_TRUE(extension) << "input \"" << input << "\"";
        EXPECT_EQ(*extension, expected) << "input \"" << input << "\"";
    }
    // In ".profile" the one dot starts the name, so it begins no extension; in "a.b/c" the dot
    // belongs to a directory.
    for (std::string input : {".profile", "a", "/", "", "a/..", "a.b/c", "."}) {
        auto extension = path_extname(input);
        ASSERT_FALSE(extension) << "input \"" << input << "\"";
        EXPECT_EQ(extension.error().text, "path does not have an extension");
    }
}

TEST(PathBasename, CutsTheExtensionOnlyOnAnExactMatch) {
    struct Case {
        std::string path;
        std::optional<std::string> ext;
        std::string expected;
    };
    // The extension is compared as a plain suffix, case included, with no dot required: "b.txt"
    // cuts the whole name and leaves "", while ".pdf" does not match "report.PDF". A suffix longer
    // than the name, such as "x.c.txt" for "c.txt", cuts nothing.
    const std::vector<Case> cases = {
        {"/a/b.txt", ".txt", "b"},           {"/a/b.txt", "b.txt", ""},
        {"/a/b.txt", std::nullopt, "b.txt"}, {"report.PDF", ".pdf", "report.PDF"},
        {"c.txt", "x.c.txt", "c.txt"},       {"a.txt", "", "a.txt"},
        {"a/.", std::nullopt, "a"},          {"a/b/", ".x", "b"},
    };
    for (const auto& c : cases) {
        std::optional<std::string_view> ext;
        if (c.ext) ext = *c.ext;
        auto name = path_basename(c.path, ext);
        ASSERT_TRUE(name) << "path \"" << c.path << "\"";
        EXPECT_EQ(*name, c.expected) << "path \"" << c.path << "\"";
    }
    // A path that ends in ".." names no file, so it fails like the root and the empty path.
    for (std::string input : {"/a/..", "/", "", ".", ".."}) {
        auto name = path_basename(input, std::nullopt);
        ASSERT_FALSE(name) << "input \"" << input << "\"";
        EXPECT_EQ(name.error().text, "path does not have a basename");
    }
}

TEST(PathIsAbsolute, OnlyALeadingSlashCounts) {
    EXPECT_TRUE(path_is_absolute("/a"));
    EXPECT_TRUE(path_is_absolute("/"));
    EXPECT_FALSE(path_is_absolute("a/b"));
    EXPECT_FALSE(path_is_absolute(""));
    // A leading backslash does not make a path absolute, in line with the component rules, where
    // it is part of a name.
    EXPECT_FALSE(path_is_absolute("\\a"));
}

}  // namespace
}  // namespace orvelin::bridge
