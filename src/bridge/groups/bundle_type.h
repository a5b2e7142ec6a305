#pragma once

// The package type the program was bundled as. The program file carries a
// marker "__BRIDGE_BUNDLE_TYPE_VAR_" + a three-letter code, compiled as "UNK";
// a packaging step may overwrite the code in place in the finished binary.

#include <string>
#include <string_view>

namespace orvelin::bridge {

inline constexpr std::string_view kBundleTypeMarkerPrefix = "__BRIDGE_BUNDLE_TYPE_VAR_";

// "DEB" -> "deb", "RPM" -> "rpm", "APP" -> "appimage", "MSI" -> "msi",
// "NSS" -> "nsis"; any other code, or text of any other form, -> "app".
std::string_view bundle_type_from_marker(std::string_view marker);

// The marker as it is in the running program file.
std::string bundle_type_marker();

// The bundle type of the running program.
std::string_view current_bundle_type();

}  // namespace orvelin::bridge
