/*
 * Encodes bytes as Z85 text, filling each five-character chunk from its end.
 */
#include "base/z85.h"

namespace orvelin {

namespace {
constexpr char kAlphabet[] =
    "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";
}

std::optional<std::string> z85_encode(std::span<const uint8_t> bytes) {
    if (bytes.size() % 4 != 0) return std::nullopt;
    std::string out;
    out.reserve(bytes.size() / 4 * 5);
    for (size_t i = 0; i < bytes.size(); i += 4) {
        uint32_t value = uint32_t(bytes[i]) << 24 | uint32_t(bytes[i + 1]) << 16 |
                         uint32_t(bytes[i + 2]) << 8 | uint32_t(bytes[i + 3]);
        char chunk[5];
        // Division yields the least significant digit first. Five digits always suffice, since
        // 85^5 exceeds 2^32: bytes 0, 0, 0, 85 give "00010".
        for (int k = 4; k >= 0; --k) {
            chunk[k] = kAlphabet[value % 85];
            value /= 85;
        }
        out.append(chunk, 5);
    }
    return out;
}

}  // namespace orvelin
