#include "base/entropy.h"

#include <sys/random.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace orvelin {

Result<void> fill_random(uint8_t* out, size_t size) {
    size_t filled = 0;
    while (filled < size) {
        ssize_t n = getrandom(out + filled, size - filled, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            return make_error(std::strerror(errno));
        }
        filled += static_cast<size_t>(n);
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
