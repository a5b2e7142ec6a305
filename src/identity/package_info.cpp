/*
 * Turns version text into numbers and identifiers, writes it back as text, and fills the package
 * record from compiled-in constants. The parser cuts pieces off the end: build metadata at the
 * first plus, then the pre-release at the first hyphen, and what remains must be three dotted
 * numbers. Each piece is checked before it is stored, and the errors quote the whole input rather
 * than the bad piece alone.
 */
#include "identity/package_info.h"

#include <limits>

namespace orvelin::identity {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_identifier_char(char c) {
    return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

Error version_error(std::string_view text, std::string_view why) {
    return make_error("invalid version \"" + std::string(text) + "\": " + std::string(why));
}

// Reads one numeric component; `what` names it in the error text.
Result<uint64_t> parse_number(std::string_view full, std::string_view part, std::string_view what) {
    if (part.empty()) return version_error(full, std::string(what) + " is missing");
    // The size test lets a lone "0" through, while "00" and "01" are refused.
    if (part.size() > 1 && part[0] == '0')
        return version_error(full, std::string(what) + " has a leading zero");
    uint64_t value = 0;
    for (char c : part) {
        if (!is_digit(c)) return version_error(full, std::string(what) + " is not a number");
        uint64_t digit = uint64_t(c - '0');
        // Tested before the multiplication, because unsigned arithmetic would wrap silently. At
        // 1844674407370955161 a next digit of 5 still fits and gives the 64-bit maximum; a 6 is
        // refused.
        if (value > (std::numeric_limits<uint64_t>::max() - digit) / 10)
            return version_error(full, std::string(what) + " is too large");
        value = value * 10 + digit;
    }
    return value;
}

// Checks a dot-separated identifier list; numeric identifiers of a
// pre-release may not have leading zeros, those of build metadata may.
Result<void> check_identifiers(std::string_view full, std::string_view list, bool pre_release) {
    std::string_view what = pre_release ? "pre-release" : "build metadata";
    size_t start = 0;
    while (true) {
        size_t dot = list.find('.', start);
        std::string_view ident = list.substr(start, dot == std::string_view::npos ? list.npos : dot - start);
        // Catches an empty list, "a..b" and a trailing dot alike: after a final dot, start equals
        // the list's size, where substr gives an empty view.
        if (ident.empty()) return version_error(full, std::string(what) + " has an empty identifier");
        bool numeric = true;
        for (char c : ident) {
            if (!is_identifier_char(c))
                return version_error(full, std::string(what) + " has an invalid character");
            // One letter or hyphen makes the identifier non-numeric, so a pre-release may contain
            // "0a" but not "01".
            numeric = numeric && is_digit(c);
        }
        if (pre_release && numeric && ident.size() > 1 && ident[0] == '0')
            return version_error(full, "pre-release has a number with a leading zero");
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    return {};
}

}  // namespace

std::string SemVer::to_string() const {
    std::string text = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
    if (!pre_release.empty()) text += "-" + pre_release;
    if (!build_metadata.empty()) text += "+" + build_metadata;
    return text;
}

Result<SemVer> parse_semver(std::string_view text) {
    SemVer version;
    std::string_view rest = text;

    // Build metadata must go first because it may contain hyphens: in "1.0.0+a-b" a hyphen search
    // over the whole text would take "b" for a pre-release.
    size_t plus = rest.find('+');
    if (plus != std::string_view::npos) {
        std::string_view build = rest.substr(plus + 1);
        auto checked = check_identifiers(text, build, false);
        if (!checked) return std::move(checked).error();
        version.build_metadata = std::string(build);
        rest = rest.substr(0, plus);
    }
    // Only the first hyphen separates; "1.0.0-a-b" has the pre-release "a-b".
    size_t dash = rest.find('-');
    if (dash != std::string_view::npos) {
        std::string_view pre = rest.substr(dash + 1);
        auto checked = check_identifiers(text, pre, true);
        if (!checked) return std::move(checked).error();
        version.pre_release = std::string(pre);
        rest = rest.substr(0, dash);
    }

    size_t first = rest.find('.');
    if (first == std::string_view::npos) return version_error(text, "expected major.minor.patch");
    size_t second = rest.find('.', first + 1);
    if (second == std::string_view::npos) return version_error(text, "expected major.minor.patch");
    if (rest.find('.', second + 1) != std::string_view::npos)
        return version_error(text, "expected major.minor.patch");

    ORVELIN_TRY(version.major, parse_number(text, rest.substr(0, first), "major version"));
    ORVELIN_TRY(version.minor, parse_number(text, rest.substr(first + 1, second - first - 1), "minor version"));
    ORVELIN_TRY(version.patch, parse_number(text, rest.substr(second + 1), "patch version"));
    return version;
}

Result<PackageInfo> compiled_package_info() {
    ORVELIN_TRY(SemVer version, parse_semver(kPackageVersion));
    return PackageInfo{
        .name = std::string(kProductName),
        .version = std::move(version),
        .authors = "Qel",
        .description = "Orvelin desktop wrapper",
        .package_name = "orvelin",
    };
}

}  // namespace orvelin::identity
