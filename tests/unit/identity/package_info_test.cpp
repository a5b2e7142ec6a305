/*
 * Checks the package record compiled into the program, then runs the version parser over texts it
 * must take and texts it must refuse. Each accepted text is also formatted back, so parse_semver
 * and to_string have to undo each other exactly.
 */
#include <gtest/gtest.h>

#include "identity/package_info.h"

namespace orvelin::identity {
namespace {

TEST(PackageInfo, CompiledRecord) {
    auto info = compiled_package_info();
    ASSERT_TRUE(info.has_value()) << info.error().text;
    EXPECT_EQ(info->name, "Orvelin");
    // The version is pinned here as numbers and on the next line as text, so a new release has to
    // change both.
    EXPECT_EQ(info->version, (SemVer{0, 34, 24, "", ""}));
    EXPECT_EQ(info->version_text(), "0.34.24");
    EXPECT_EQ(info->authors, "Qel");
    EXPECT_EQ(info->description, "Orvelin desktop wrapper");
    EXPECT_EQ(info->package_name, "orvelin");
}

TEST(SemVer, ValidVersionsParseAndFormatBack) {
    struct Case {
        const char* text;
        SemVer expected;
    };
    // Build metadata may keep leading zeros, as in "007", while the numeric pre-release "01" is
    // refused in the test below. A hyphen inside a pre-release is part of it. The last row is 2^64
    // - 1, the largest major number that fits.
    const Case cases[] = {
        {"0.34.24", {0, 34, 24, "", ""}},
        {"1.0.0-rc.1", {1, 0, 0, "rc.1", ""}},
        {"1.0.0+build.007", {1, 0, 0, "", "build.007"}},
        {"2.3.4-alpha-2.0.x+sha.5114f85", {2, 3, 4, "alpha-2.0.x", "sha.5114f85"}},
        {"18446744073709551615.0.1", {18446744073709551615ull, 0, 1, "", ""}},
    };
    for (const auto& c : cases) {
        auto parsed = parse_semver(c.text);
        ASSERT_TRUE(parsed.has_value()) << c.text << ": " << parsed.error().text;
        EXPECT_EQ(*parsed, c.expected) << c.text;
        EXPECT_EQ(parsed->to_string(), c.text);
    }
}

TEST(SemVer, InvalidVersionsAreRejected) {
    const char* cases[] = {
        "",         "1",          "1.2",       "1.2.3.4",        "01.2.3",  "1.02.3",
        "1.2.03",   "v1.2.3",     " 1.2.3",    "1.2.3 ",         "1.2.x",   "1.2.3-",
        "1.2.3+",   "1.2.3-a..b", "1.2.3-01",  "1.2.3-a$",       "1..3",    "1.2.3+b+c",
        "18446744073709551616.0.0",  // one past the largest 64-bit number
    };
    for (const char* text : cases) {
        auto parsed = parse_semver(text);
        EXPECT_FALSE(parsed.has_value()) << "accepted \"" << text << "\"";
        if (!parsed) {
            EXPECT_NE(parsed.error().text.find("invalid version"), std::string::npos);
        }
    }
}

}  // namespace
}  // namespace orvelin::identity
