#pragma once

// Brotli streams for content-store tests. The first two were made with the
// reference encoder (quality 11, window 22); stored_brotli() writes a stream
// of uncompressed meta-blocks, which lets a test build entries of any size.

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

namespace orvelin::identity::testing {

inline constexpr std::string_view kPageText = "<!doctype html><title>Docs</title><p>Hello from the store.</p>";

inline std::string page_compressed() {
    static constexpr uint8_t kBytes[] = {
        0x1b, 0x3d, 0x00, 0x00, 0x8c, 0x94, 0xa9, 0xeb, 0x53, 0x13, 0x8d, 0xbd, 0xc1, 0x29, 0x9f, 0x39,
        0x70, 0xc8, 0x01, 0xfb, 0x5b, 0x6b, 0x1e, 0x5a, 0x44, 0x81, 0xc7, 0xf0, 0x39, 0x96, 0x87, 0x57,
        0x29, 0x0b, 0x2c, 0x1f, 0x79, 0x39, 0xd0, 0x15, 0x5f, 0x09, 0x2f, 0xd3, 0x5c, 0x53, 0x00};
    return std::string(reinterpret_cast<const char*>(kBytes), sizeof kBytes);
}

// "orvelin " 1250 times: 10000 bytes, more than two output buffers' worth.
inline std::string repeated_text() {
    std::string text;
    for (int i = 0; i < 1250; ++i) text += "orvelin ";
    return text;
}

inline std::string repeated_compressed() {
    static constexpr uint8_t kBytes[] = {0x1b, 0x0f, 0x27, 0xf8, 0x8d, 0x54, 0xb5, 0xbf, 0x66, 0x73, 0x7b, 0x93, 0xd3,
                                         0x20, 0x65, 0x69, 0x76, 0xe2, 0xb7, 0x70, 0x80, 0xb0, 0x07, 0x40, 0x2f, 0x09};
    return std::string(reinterpret_cast<const char*>(kBytes), sizeof kBytes);
}

// A valid stream holding `data` in uncompressed meta-blocks of at most 64 KiB.
inline std::string stored_brotli(std::string_view data) {
    if (data.empty()) return std::string(1, char(0x06));  // WBITS 16, ISLAST 1, ISLASTEMPTY 1
    std::string out;
    bool first = true;
    while (!data.empty()) {
        size_t length = std::min<size_t>(data.size(), 65536);
        // Fields, lowest bit first: [WBITS = 16: "0", only in the first
        // block] ISLAST 0, MNIBBLES 0 (four nibbles), MLEN - 1 in 16 bits,
        // ISUNCOMPRESSED 1; then zero bits up to the next byte.
        uint32_t bits = 0;
        int shift = first ? 1 : 0;
        bits |= 0u << shift;                       // ISLAST
        bits |= 0u << (shift + 1);                 // MNIBBLES
        bits |= uint32_t(length - 1) << (shift + 3);
        bits |= 1u << (shift + 19);                // ISUNCOMPRESSED
        for (int i = 0; i < 3; ++i) out += char((bits >> (8 * i)) & 0xff);
        out.append(data.substr(0, length));
        data.remove_prefix(length);
        first = false;
    }
    out += char(0x03);  // ISLAST 1, ISLASTEMPTY 1
    return out;
}

}  // namespace orvelin::identity::testing
