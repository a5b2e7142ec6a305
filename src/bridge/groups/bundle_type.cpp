#include "bridge/groups/bundle_type.h"

#include <array>
#include <utility>

namespace orvelin::bridge {

namespace {

// Kept in the data section and read through volatile, so the compiler can
// neither drop the text nor fold the read into a constant: the bytes a
// packaging step patches are the bytes this program reads.
[[gnu::used]] volatile char kBundleTypeMarker[] = "__BRIDGE_BUNDLE_TYPE_VAR_UNK";

}  // namespace

std::string_view bundle_type_from_marker(std::string_view marker) {
    constexpr std::array<std::pair<std::string_view, std::string_view>, 5> kCodes{{
        {"DEB", "deb"},
        {"RPM", "rpm"},
        {"APP", "appimage"},
        {"MSI", "msi"},
        {"NSS", "nsis"},
    }};
    if (marker.size() == kBundleTypeMarkerPrefix.size() + 3 &&
        marker.starts_with(kBundleTypeMarkerPrefix)) {
        auto code = marker.substr(kBundleTypeMarkerPrefix.size());
        for (const auto& [known, type] : kCodes)
            if (code == known) return type;
    }
    return "app";
}

std::string bundle_type_marker() {
    std::string marker;
    for (size_t i = 0; i + 1 < sizeof(kBundleTypeMarker) && kBundleTypeMarker[i] != '\0'; ++i)
        marker.push_back(kBundleTypeMarker[i]);
    return marker;
}

std::string_view current_bundle_type() { return bundle_type_from_marker(bundle_type_marker()); }

}  // namespace orvelin::bridge
