#include "base/entropy.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

namespace orvelin {

// getentropy is the one call for the system's random source that every
// system this program is built for has; it hands out at most 256 bytes at a
// time and either fills the whole request or fails.
constexpr size_t kMaxEntropyRequest = 256;

Result<void> fill_random(uint8_t* out, size_t size) {
    size_t filled = 0;
    while (filled < size) {
        size_t chunk = std::min(size - filled, kMaxEntropyRequest);
        if (getentropy(out + filled, chunk) != 0) {
            if (errno == EINTR) continue;
            return make_error(std::strerror(errno));
        }
        filled += chunk;
    }
    return {};
}

Result<uint32_t> random_u32() {
    uint8_t bytes[4];
    if (auto filled = fill_random(bytes, sizeof bytes); !filled) return filled.error();
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
           uint32_t(bytes[3]) << 24;
}

}  // namespace orvelin
