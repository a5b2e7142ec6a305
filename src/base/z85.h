#pragma once

// Z85 (ZeroMQ's base-85): every 4 bytes, read as a big-endian u32, become 5 characters.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace orvelin {

// The input length must be a multiple of 4; otherwise nothing is encoded.
std::optional<std::string> z85_encode(std::span<const uint8_t> bytes);

}  // namespace orvelin
