#pragma once

// Images handed to the window shell, and the default window icon.

#include <cstddef>
#include <cstdint>
#include <span>

namespace orvelin::identity {

// RGBA, 8 bits per channel, rows top to bottom, no row padding. The pixels
// are borrowed: for compiled-in images they are read-only program data that
// lives for the whole process.
struct Image {
    const uint8_t* pixels = nullptr;
    uint32_t width = 0;
    uint32_t height = 0;

    size_t size() const { return size_t(width) * height * 4; }
    std::span<const uint8_t> bytes() const { return {pixels, size()}; }
};

// The 32 x 32 icon every window gets unless its entry names one of its own.
const Image& default_window_icon();

}  // namespace orvelin::identity
