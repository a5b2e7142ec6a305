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

// Takes a parsed value apart, leaving it empty. The value's own destructor
// first moves every element of an array onto a heap stack (a guard against
// deep nesting, which kMaxJsonDepth already bounds here): for an array of a
// million numbers that costs more than parsing it did. This frees each
// array's elements in place instead, from the leaves up.
void release_json(Json& value);

}  // namespace orvelin::bridge
