#pragma once

// The public-suffix list, as the engine's network library has it.

#include <optional>
#include <string>

namespace orvelin::gtk {

// The registrable domain of a host name (shell::RegistrableDomain): the
// part of `host` itself, so a host in punycode keeps its punycode. Nothing
// for an address, a single label or a public suffix.
std::optional<std::string> registrable_domain(const std::string& host);

}  // namespace orvelin::gtk
