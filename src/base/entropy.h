#pragma once

// The operating system's entropy source.

#include <array>
#include <cstddef>
#include <cstdint>

#include "base/result.h"

namespace orvelin {

// Fills `size` bytes from the system's random source; the error carries the
// system's text.
Result<void> fill_random(uint8_t* out, size_t size);

Result<uint32_t> random_u32();

}  // namespace orvelin
