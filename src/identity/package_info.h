#pragma once

// The package information: the program's name, version and authorship as
// they were fixed at build time. Read by the About panel and the app commands.

#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.h"

namespace orvelin::identity {

// A semantic version: major.minor.patch, then an optional pre-release after
// "-" and optional build metadata after "+" (both kept as their dotted text).
struct SemVer {
    uint64_t major = 0;
    uint64_t minor = 0;
    uint64_t patch = 0;
    std::string pre_release;     // empty when there is none
    std::string build_metadata;  // empty when there is none

    // "0.34.24", "1.0.0-rc.1", "1.0.0-rc.1+build.5".
    std::string to_string() const;

    bool operator==(const SemVer&) const = default;
};

// Strict parse: numbers without leading zeros that fit in 64 bits, non-empty
// dot-separated identifiers of [0-9A-Za-z-], numeric pre-release identifiers
// without leading zeros. No surrounding blanks, no "v" prefix.
Result<SemVer> parse_semver(std::string_view text);

struct PackageInfo {
    std::string name;          // the product name
    SemVer version;
    std::string authors;
    std::string description;
    std::string package_name;  // the build package name

    // The version as text, for the About panel and the app commands.
    std::string version_text() const { return version.to_string(); }
};

inline constexpr std::string_view kProductName = "Orvelin";
inline constexpr std::string_view kPackageVersion = "0.34.24";

// Builds the record from the compiled-in values; fails only if the compiled-in
// version text is not a valid version, which is a build defect.
Result<PackageInfo> compiled_package_info();

}  // namespace orvelin::identity
