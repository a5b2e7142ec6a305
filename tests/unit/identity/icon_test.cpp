#include <cstdlib>
#include <set>
#include <tuple>

#include <gtest/gtest.h>

#include "identity/icon.h"

namespace orvelin::identity {
namespace {

using Rgba = std::tuple<int, int, int, int>;

Rgba pixel(const Image& image, uint32_t col, uint32_t row) {
    const uint8_t* p = image.pixels + (size_t(row) * image.width + col) * 4;
    return {p[0], p[1], p[2], p[3]};
}

TEST(DefaultIcon, SizeAndLandmarkPixels) {
    const Image& icon = default_window_icon();
    EXPECT_EQ(icon.width, 32u);
    EXPECT_EQ(icon.height, 32u);
    EXPECT_EQ(icon.size(), 4096u);
    EXPECT_EQ(icon.bytes().size(), 4096u);
    // The same program data every time, never a copy.
    EXPECT_EQ(default_window_icon().pixels, icon.pixels);

    const Rgba white{255, 255, 255, 255};
    const Rgba orange{245, 57, 0, 255};
    EXPECT_EQ(pixel(icon, 0, 0), white);      // outside the rounded corner
    EXPECT_EQ(pixel(icon, 31, 0), white);
    EXPECT_EQ(pixel(icon, 0, 31), white);
    EXPECT_EQ(pixel(icon, 31, 31), white);
    EXPECT_EQ(pixel(icon, 2, 16), orange);    // the square's body
    EXPECT_EQ(pixel(icon, 16, 2), orange);
    EXPECT_EQ(pixel(icon, 15, 15), white);    // the centre dot
    EXPECT_EQ(pixel(icon, 16, 16), white);
    EXPECT_EQ(pixel(icon, 16, 20), orange);   // between the dot and the ring
    EXPECT_EQ(pixel(icon, 8, 16), white);     // on the ring, left of the centre
}

TEST(DefaultIcon, OpaqueWithAntiAliasedEdges) {
    const Image& icon = default_window_icon();
    std::set<Rgba> colours;
    for (uint32_t row = 0; row < icon.height; ++row)
        for (uint32_t col = 0; col < icon.width; ++col) {
            Rgba p = pixel(icon, col, row);
            EXPECT_EQ(std::get<3>(p), 255) << col << "," << row;
            colours.insert(p);
        }
    // White, orange and shades between them, each a mix of the two.
    EXPECT_GT(colours.size(), 10u);
    for (const auto& [r, g, b, a] : colours) {
        EXPECT_GE(r, 245);
        EXPECT_GE(g, 57);
        EXPECT_LE(std::abs((g - 57) * 255 - b * 198), 2 * 255) << r << "," << g << "," << b;
    }
}

}  // namespace
}  // namespace orvelin::identity
