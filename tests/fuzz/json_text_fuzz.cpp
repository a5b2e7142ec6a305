// parse_json against nlohmann's parser on arbitrary texts: the same value,
// down to the kind of every number, or the same failure. nlohmann stops at a
// NUL byte outside a string as if the text ended there, so it cannot judge a
// text holding one; a raw NUL is never valid JSON, so those must fail.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "bridge/json_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using orvelin::bridge::Json;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto parsed = orvelin::bridge::parse_json(text);
    if (text.find('\0') != std::string_view::npos) {
        if (parsed.has_value()) std::abort();
        return 0;
    }
    Json expected;
    bool valid = true;
    try {
        expected = Json::parse(text.begin(), text.end());
    } catch (const Json::exception&) {
        valid = false;
    }
    if (valid != parsed.has_value()) std::abort();
    // Json's == compares numbers of different kinds by value; dumps and CBOR
    // (which writes unsigned and signed integers differently) tell them apart.
    if (valid && (Json::to_cbor(*parsed) != Json::to_cbor(expected) ||
                  parsed->dump(-1, ' ', false, Json::error_handler_t::replace) !=
                      expected.dump(-1, ' ', false, Json::error_handler_t::replace)))
        std::abort();
    return 0;
}
