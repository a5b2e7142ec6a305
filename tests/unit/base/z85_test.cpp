#include <gtest/gtest.h>

#include <array>

#include "base/entropy.h"
#include "base/z85.h"

namespace orvelin {

TEST(Z85, EncodesTheReferenceVector) {
    std::array<uint8_t, 8> bytes{0x86, 0x4F, 0xD2, 0x6F, 0xB5, 0x59, 0xF7, 0x5B};
    EXPECT_EQ(z85_encode(bytes), "HelloWorld");
}

TEST(Z85, RefusesLengthsThatAreNotMultiplesOfFour) {
    std::array<uint8_t, 3> bytes{1, 2, 3};
    EXPECT_EQ(z85_encode(bytes), std::nullopt);
}

TEST(Z85, SixteenRandomBytesGiveTwentyCharacters) {
    std::array<uint8_t, 16> bytes{};
    ASSERT_TRUE(fill_random(bytes.data(), bytes.size()));
    auto key = z85_encode(bytes);
    ASSERT_TRUE(key);
    EXPECT_EQ(key->size(), 20u);
    // Extremes of the alphabet: all zero and all 0xFF.
    std::array<uint8_t, 4> zero{0, 0, 0, 0}, ones{0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(z85_encode(zero), "00000");
    EXPECT_EQ(z85_encode(ones), "%nSc0");
}

}  // namespace orvelin
