#pragma once

// Unicode classification for labels and event names.

#include <string_view>

namespace orvelin {

// True when `c` has the alphabetic or numeric property (any script).
bool is_unicode_alphanumeric(char32_t c);

// True when every character of the UTF-8 text is alphanumeric or one of `extra`
// (ASCII characters). Invalid UTF-8 is never valid.
bool all_alphanumeric_or(std::string_view utf8, std::string_view extra);

}  // namespace orvelin
