// Fuzzes the URL parser with arbitrary bytes, as a page's Origin header or
// frame address may hold anything. Besides not crashing, a parsed URL must
// read back from its own serialization as the same URL, since the origin check
// compares parsed URLs.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/url.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    auto url = orvelin::parse_url(input);
    if (!url) return 0;

    const std::string serialized = url->serialize();
    auto again = orvelin::parse_url(serialized);
    if (!again || !(*again == *url) || again->serialize() != serialized) __builtin_trap();
    return 0;
}
