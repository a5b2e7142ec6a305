#pragma once

// Strict JSON parsing of page input. Nesting is limited so that no value a
// page sends can exhaust the stack when it is later walked or written out.

#include <string>
#include <string_view>

#include "base/result.h"
#include "bridge/call.h"

namespace orvelin::bridge {

inline constexpr int kMaxJsonDepth = 128;

// The error is the parser's message, e.g.
// "syntax error while parsing value - invalid literal; last read: 'x'".
Result<Json> parse_json(std::string_view text);

}  // namespace orvelin::bridge
