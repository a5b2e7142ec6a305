#include "base/entropy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace orvelin {
namespace {

// The system hands out random bytes in requests of a bounded size; requests
// around and beyond that bound must still fill the whole buffer. A buffer
// guarded by a fence shows both a short fill (a zero tail) and an overrun.
TEST(Entropy, FillsExactlyTheBufferAtEverySize) {
    constexpr uint8_t kFence = 0xA5;
    for (size_t size : {size_t(0), size_t(1), size_t(255), size_t(256), size_t(257), size_t(1000)}) {
        SCOPED_TRACE(size);
        std::vector<uint8_t> buffer(size + 8, 0);
        std::fill(buffer.begin() + std::ptrdiff_t(size), buffer.end(), kFence);
        ASSERT_TRUE(fill_random(buffer.data(), size));
        EXPECT_TRUE(std::all_of(buffer.begin() + std::ptrdiff_t(size), buffer.end(),
                                [](uint8_t b) { return b == kFence; }));
        // The last 16 bytes all zero after a fill happens with odds of 2^-128.
        if (size >= 16) {
            EXPECT_FALSE(std::all_of(buffer.begin() + std::ptrdiff_t(size - 16),
                                     buffer.begin() + std::ptrdiff_t(size),
                                     [](uint8_t b) { return b == 0; }));
        }
    }
}

}  // namespace
}  // namespace orvelin
