#pragma once

// The image command group, and the image resource that pages make with it.
// Images live in the resource table of the web view that made them.

#include <cstdint>
#include <memory>
#include <vector>

#include "base/resource_table.h"
#include "bridge/command_group.h"
#include "shell/platform.h"

namespace orvelin::bridge {

// RGBA pixels exactly as the page sent them: nothing checks the byte count
// against the dimensions, so readers must not assume width * height * 4.
class ImageResource : public Resource {
public:
    ImageResource(std::vector<uint8_t> rgba, uint32_t w, uint32_t h)
        : bytes(std::move(rgba)), width(w), height(h) {}

    // True when the bytes hold exactly width * height pixels, as a native
    // image made from them requires.
    bool is_complete() const { return bytes.size() == uint64_t(width) * height * 4; }

    // A borrowed view for the window shell; valid while this image lives.
    shell::ImageView view() const { return {bytes.data(), width, height}; }

    const std::vector<uint8_t> bytes;
    const uint32_t width;
    const uint32_t height;
};

std::unique_ptr<CommandGroup> make_image_group();

}  // namespace orvelin::bridge
