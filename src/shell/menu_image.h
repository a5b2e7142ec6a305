#pragma once

// An RGBA image as a menu icon or an About panel icon: 8 bits per channel,
// rows top to bottom, no padding. The factory checks that the bytes and the
// dimensions agree, so a back end can hand the pixels to the toolkit as they are.

#include <cstdint>
#include <vector>

#include "base/result.h"

namespace orvelin::shell {

class RgbaImage {
public:
    // Fails when the byte count is not a multiple of 4, or when the pixel
    // count differs from width x height; the texts are the ones pages see.
    static Result<RgbaImage> create(std::vector<uint8_t> rgba, uint32_t width, uint32_t height);

    const std::vector<uint8_t>& rgba() const { return m_rgba; }
    uint32_t width() const { return m_width; }
    uint32_t height() const { return m_height; }

    bool operator==(const RgbaImage&) const = default;

private:
    RgbaImage(std::vector<uint8_t> rgba, uint32_t width, uint32_t height)
        : m_rgba(std::move(rgba)), m_width(width), m_height(height) {}

    std::vector<uint8_t> m_rgba;
    uint32_t m_width = 0;
    uint32_t m_height = 0;
};

}  // namespace orvelin::shell
