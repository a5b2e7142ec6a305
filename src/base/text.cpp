#include "base/text.h"

#include <cstdint>
#include <cstring>

namespace orvelin {

namespace {
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
}  // namespace

std::string percent_decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            int hi = hex_value(text[i + 1]);
            int lo = hex_value(text[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out.push_back(static_cast<char>(hi * 16 + lo));
                i += 2;
                continue;
            }
        }
        out.push_back(text[i]);
    }
    return out;
}

namespace {

// The UTF-8 sequence that starts at `at`: how many bytes it takes, and
// whether they form one valid character. A broken sequence takes its longest
// valid-looking prefix (at least one byte), which stands for one U+FFFD.
struct Utf8Sequence {
    size_t length;
    bool valid;
};

Utf8Sequence utf8_sequence_at(std::string_view bytes, size_t at) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
    unsigned char c = byte(at);
    if (c < 0x80) return {1, true};
    size_t length = 0;
    unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
    if (c >= 0xC2 && c <= 0xDF) {
        length = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        length = 3;
        if (c == 0xE0) lo = 0xA0;
        if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        length = 4;
        if (c == 0xF0) lo = 0x90;
        if (c == 0xF4) hi = 0x8F;
    }
    if (length == 0) return {1, false};
    size_t taken = 1;
    while (taken < length && at + taken < bytes.size()) {
        unsigned char next = byte(at + taken);
        unsigned char min = taken == 1 ? lo : 0x80;
        unsigned char max = taken == 1 ? hi : 0xBF;
        if (next < min || next > max) break;
        ++taken;
    }
    return {taken, taken == length};
}

}  // namespace

std::string to_valid_utf8(std::string_view bytes) {
    static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
    std::string out;
    out.reserve(bytes.size());
    // Valid runs are copied whole; each broken sequence becomes one U+FFFD.
    size_t run = 0;
    size_t i = 0;
    while (i < bytes.size()) {
        if (static_cast<unsigned char>(bytes[i]) < 0x80) {
            ++i;
            continue;
        }
        auto sequence = utf8_sequence_at(bytes, i);
        if (!sequence.valid) {
            out.append(bytes.substr(run, i - run));
            out.append(kReplacement);
            run = i + sequence.length;
        }
        i += sequence.length;
    }
    out.append(bytes.substr(run));
    return out;
}

std::optional<size_t> utf16_length(std::string_view utf8) {
    // Texts are mostly ASCII: runs of it are counted eight bytes at a time.
    constexpr uint64_t kHighBits = 0x8080808080808080ull;
    size_t units = 0;
    size_t i = 0;
    while (i < utf8.size()) {
        for (uint64_t word; utf8.size() - i >= 8; i += 8, units += 8) {
            std::memcpy(&word, utf8.data() + i, 8);
            if (word & kHighBits) break;
        }
        if (i == utf8.size()) break;
        auto c = static_cast<unsigned char>(utf8[i]);
        if (c < 0x80) {  // the common case, without the decoder
            ++units;
            ++i;
            continue;
        }
        auto sequence = utf8_sequence_at(utf8, i);
        if (!sequence.valid) return std::nullopt;
        units += sequence.length == 4 ? 2 : 1;  // beyond U+FFFF: a surrogate pair
        i += sequence.length;
    }
    return units;
}

bool is_visible_ascii(std::string_view text) {
    for (char ch : text) {
        auto c = static_cast<unsigned char>(ch);
        if (!(c == '\t' || (c >= 0x20 && c <= 0x7E))) return false;
    }
    return true;
}

std::string escape_markup(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&apos;"; break;
            case '\0': out += "\xEF\xBF\xBD"; break;
            default: out += c; break;
        }
    }
    return out;
}

}  // namespace orvelin
