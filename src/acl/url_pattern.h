#pragma once

// The URL patterns of remote execution contexts. Only the wildcard "*" of the
// URL Pattern syntax is understood: it matches any run of characters of the
// serialized URL, and everything else is literal. Named groups, regular
// expressions and modifiers are not, so a pattern that uses them matches only
// URLs that contain it literally, which errs towards refusing. No compiled
// capability grants remote pages anything, so this decides nothing today.

#include <string_view>

#include "base/url.h"

namespace orvelin::acl {

bool url_pattern_matches(std::string_view pattern, const Url& url);

}  // namespace orvelin::acl
